package com.qel.tq.plugins;

/** What the demo's plugin loader finds in its jar. */
public interface Plugin {
    String greet(String name);
}
