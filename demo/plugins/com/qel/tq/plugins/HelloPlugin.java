package com.qel.tq.plugins;

import java.util.function.Function;

/** The plugin the demo runs. */
public final class HelloPlugin extends AbstractPlugin {
    private final Function<String, String> style = String::toUpperCase;

    @Override
    public String greet(String name) {
        return decorate("hello, " + style.apply(name));
    }
}
