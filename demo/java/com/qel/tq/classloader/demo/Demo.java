package com.qel.tq.classloader.demo;

import com.qel.tq.classloader.ClassLoaderDump;

import java.io.File;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.List;
import java.util.stream.Collectors;

/**
 * Shows what the library answers: a plugin loader loads a few classes, and
 * the demo prints every class that loader holds as an initiating loader,
 * telling the ones it defined itself from the ones it reached by delegation.
 * Runs on Java 8 and every newer JDK.
 */
public final class Demo {
    private Demo() {
    }

    /** A URL loader that knows its name on every JDK (names came with Java 9). */
    private static final class PluginLoader extends URLClassLoader {
        PluginLoader(URL[] urls, ClassLoader parent) {
            super(urls, parent);
        }

        @Override
        public String toString() {
            return "'plugins'";
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 1) {
            System.err.println("usage: Demo <plugins.jar>");
            System.exit(2);
        }
        URL plugins = new File(args[0]).toURI().toURL();
        try (URLClassLoader loader = new PluginLoader(new URL[] {plugins},
                ClassLoader.getSystemClassLoader())) {
            Class<?> type = Class.forName("com.qel.tq.plugins.HelloPlugin", true, loader);
            Object plugin = type.getConstructor().newInstance();
            Method greet = type.getMethod("greet", String.class);
            System.out.println("The plugin says: " + greet.invoke(plugin, "class loaders"));
            System.out.println();

            List<Class<?>> held = ClassLoaderDump.getClassLoaderClasses(loader);
            List<Class<?>> own = held.stream().filter(c -> c.getClassLoader() == loader)
                    .collect(Collectors.toList());
            List<Class<?>> others = held.stream().filter(c -> c.getClassLoader() != loader)
                    .collect(Collectors.toList());
            System.out.println("Loader 'plugins' is the initiating loader of " + held.size()
                    + " classes, listed here in the library's");
            System.out.println("order: the reverse of the order in which the JVM reports them.");
            System.out.println("  Defined by 'plugins' itself (" + own.size() + "):");
            own.forEach(c -> System.out.println("    " + c.getTypeName()));
            System.out.println("  Defined elsewhere, reached through 'plugins' (" + others.size() + "):");
            others.forEach(c -> System.out.printf("    %-40s from %s%n", c.getTypeName(),
                    describe(c.getClassLoader())));
            System.out.println("  A loader is recorded for every class it was asked for, also when it");
            System.out.println("  handed the request to its parent: the plugin's code asked 'plugins'");
            System.out.println("  for the JDK classes it uses (LambdaMetafactory for its lambda, say).");
            System.out.println("  The JVM also counts every loader as an initiating loader of the");
            System.out.println("  primitive array classes (int[], long[], ...) and of the array");
            System.out.println("  classes its code used.");
            System.out.println();

            List<Class<?>> application = ClassLoaderDump.getClassLoaderClasses(
                    ClassLoader.getSystemClassLoader());
            System.out.println("The application loader holds " + application.size()
                    + " classes, among them:");
            application.stream().map(Class::getName).filter(n -> n.startsWith("com.qel"))
                    .sorted().forEach(n -> System.out.println("  " + n));
            System.out.println("The bootstrap loader holds "
                    + ClassLoaderDump.getClassLoaderClasses(null).size() + " classes.");
            System.out.println();

            System.out.println("One more listing of 'plugins' with tracing on. The library's trace");
            System.out.println("lines follow on standard error, exactly as it writes them (its texts");
            System.out.println("are fixed, spelling included): '>' enters a function, '<' leaves it,");
            System.out.println("'E' is a step about to be taken (not an error), 'D' a detail.");
            System.out.flush();
            ClassLoaderDump.setDebug(1);
            ClassLoaderDump.getClassLoaderClasses(loader);
        }
    }

    private static String describe(ClassLoader loader) {
        if (loader == null) {
            return "the bootstrap loader";
        }
        if (loader == ClassLoader.getSystemClassLoader()) {
            return "the application loader";
        }
        if (loader == ClassLoader.getSystemClassLoader().getParent()) {
            return "the platform loader";
        }
        return loader.toString();
    }
}
