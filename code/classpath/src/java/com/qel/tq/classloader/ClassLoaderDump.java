package com.qel.tq.classloader;

import java.util.ArrayList;

/**
 * Lists the classes that a class loader holds as their initiating loader.
 *
 * <p>The two methods are implemented by the native library
 * {@code libclassloaderdump.so}. This class loads nothing itself: start the
 * JVM with the library as an agent,
 * {@code java -agentpath:/path/to/libclassloaderdump.so ...}, and the JVM
 * binds both methods from it. Only a JVM started that way can answer a
 * listing.
 *
 * <p>Code that wants the library without the agent loads it with
 * {@code System.load("/path/to/libclassloaderdump.so")}; every listing then
 * answers an empty list. When neither happened, the first call throws
 * {@code java.lang.UnsatisfiedLinkError: 'java.util.ArrayList
 * com.qel.tq.classloader.ClassLoaderDump.getClassLoaderClasses(java.lang.ClassLoader)'}
 * (JDK 8 names the method by its descriptor instead).
 *
 * <p>Both methods may be called from any number of threads; listings are
 * serialised by one lock inside the library. The class runs on Java 8 and
 * every newer JDK.
 */
public final class ClassLoaderDump {
    private ClassLoaderDump() {
    }

    /**
     * Returns the classes for which {@code loader} is an initiating loader, in
     * the reverse of the order in which the JVM reports them.
     *
     * @param loader the initiating loader to list; {@code null} stands for the
     *               bootstrap loader
     * @return a new list; empty when the library was not started as an agent;
     *         {@code null} only when no list could be made (the cause is on
     *         standard error, and a pending exception may be thrown)
     */
    public static native ArrayList<Class<?>> getClassLoaderClasses(ClassLoader loader);

    /**
     * Turns the library's trace lines on standard error on (any non-zero
     * flag) or off (zero). Tracing switches itself off at the end of the next
     * listing.
     *
     * @param flag zero for off, anything else for on
     */
    public static native void setDebug(int flag);
}
