package com.qel.tq.classloader.jvmtest;

/**
 * Reaches the agent library's exported list builder by name, as other native
 * code in the process would, through a small JNI library of the tests.
 */
final class ArrayListProbe {
    private ArrayListProbe() {
    }

    /** Finds createArrayList and addObjectToArrayList in the loaded agent library. */
    static native void bind(String agentLibrary);

    /** Whether dlsym(RTLD_DEFAULT, "createArrayList") finds anything. */
    static native boolean globalScopeHasBuilder();

    static native boolean addMethodIsNull();

    static native Object create(int capacity);

    /** Calls add on list through the method ID the builder published. */
    static native boolean addThroughExportedMethod(Object list, Object element);
}
