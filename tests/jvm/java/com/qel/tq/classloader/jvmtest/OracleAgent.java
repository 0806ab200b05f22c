package com.qel.tq.classloader.jvmtest;

import java.lang.instrument.Instrumentation;

/** The JDK's own answer to the listing's question, through a -javaagent. */
public final class OracleAgent {
    private static volatile Instrumentation instrumentation;

    private OracleAgent() {
    }

    public static void premain(String options, Instrumentation given) {
        instrumentation = given;
    }

    /** The classes the JVM records for loader as an initiating loader. */
    public static Class<?>[] initiated(ClassLoader loader) {
        if (instrumentation == null) {
            throw new IllegalStateException("start the JVM with -javaagent:<oracle jar>");
        }
        return instrumentation.getInitiatedClasses(loader);
    }
}
