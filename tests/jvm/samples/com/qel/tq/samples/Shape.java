package com.qel.tq.samples;

/** An interface for the custom loader to define along with its implementor. */
public interface Shape {
    double area();
}
