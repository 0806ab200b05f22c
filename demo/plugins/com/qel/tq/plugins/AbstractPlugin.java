package com.qel.tq.plugins;

/** Shared by the plugins, so the loader defines a superclass too. */
public abstract class AbstractPlugin implements Plugin {
    protected String decorate(String text) {
        return "[" + getClass().getSimpleName() + "] " + text;
    }
}
