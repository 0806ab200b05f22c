package com.qel.tq.classloader.docs;

import com.qel.tq.classloader.ClassLoaderDump;
import java.util.List;

/**
 * The application the README's start commands name: it lists its own loader
 * and says what it found on standard output. With "load PATH" it binds the
 * natives with System.load first, as the README says a program without the
 * agent may; with "neither" it expects the first call to fail.
 */
public final class ReadmeApp {
    private ReadmeApp() {
    }

    public static void main(String[] args) {
        if (args.length == 2 && args[0].equals("load")) {
            System.load(args[1]);
        }
        List<Class<?>> listed;
        try {
            listed = ClassLoaderDump.getClassLoaderClasses(ReadmeApp.class.getClassLoader());
        } catch (UnsatisfiedLinkError unbound) {
            System.out.println("UnsatisfiedLinkError");
            return;
        }
        System.out.println(listed.contains(ReadmeApp.class) ? "listed ReadmeApp" : "listed " + listed.size());
    }
}
