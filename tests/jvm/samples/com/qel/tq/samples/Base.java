package com.qel.tq.samples;

/** A superclass for the custom loader to define along with its subclass. */
public abstract class Base implements Shape {
    @Override
    public String toString() {
        return getClass().getSimpleName() + " of area " + area();
    }
}
