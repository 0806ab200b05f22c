package com.qel.tq.classloader.jvmtest;

/**
 * The list builder as a JNI library linked with -lclassloaderdump reaches
 * it: through whichever instance of the library the dynamic loader bound.
 */
final class LinkedCaller {
    private LinkedCaller() {
    }

    /** Whether the C library is glibc's, which matches a library by its SONAME. */
    static native boolean onGlibc();

    static native boolean addMethodIsNull();

    /** A list of first and second, made and filled through the builder. */
    static native Object pair(Object first, Object second);
}
