package com.qel.tq.samples;

/** Loading this class makes its loader define Base and Shape as well. */
public final class Circle extends Base {
    private final double radius;

    public Circle() {
        this(1.0);
    }

    public Circle(double radius) {
        this.radius = radius;
    }

    @Override
    public double area() {
        return Math.PI * radius * radius;
    }
}
