package com.qel.tq.classloader.demo;

import com.qel.tq.classloader.ClassLoaderDump;

import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Path;
import java.util.List;

/**
 * Shows what the library answers: a plugin loader loads a few classes, and
 * the demo prints every class that loader holds as an initiating loader,
 * telling the ones it defined itself from the ones it reached by delegation.
 */
public final class Demo {
    private Demo() {
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 1) {
            System.err.println("usage: Demo <plugins.jar>");
            System.exit(2);
        }
        URL plugins = Path.of(args[0]).toUri().toURL();
        try (URLClassLoader loader = new URLClassLoader("plugins", new URL[] {plugins},
                ClassLoader.getSystemClassLoader())) {
            Class<?> type = Class.forName("com.qel.tq.plugins.HelloPlugin", true, loader);
            Object plugin = type.getConstructor().newInstance();
            Method greet = type.getMethod("greet", String.class);
            System.out.println("The plugin says: " + greet.invoke(plugin, "class loaders"));
            System.out.println();

            List<Class<?>> held = ClassLoaderDump.getClassLoaderClasses(loader);
            System.out.println("Loader 'plugins' is the initiating loader of " + held.size()
                    + " classes, in the library's order.");
            List<Class<?>> own = held.stream().filter(c -> c.getClassLoader() == loader).toList();
            List<Class<?>> others = held.stream().filter(c -> c.getClassLoader() != loader).toList();
            System.out.println("  Defined by 'plugins' itself (" + own.size() + "):");
            own.forEach(c -> System.out.println("    " + c.getTypeName()));
            System.out.println("  Defined elsewhere, reached through 'plugins' (" + others.size() + "):");
            others.forEach(c -> System.out.printf("    %-40s from %s%n", c.getTypeName(),
                    name(c.getClassLoader())));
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

            System.out.println("One more listing of 'plugins' with tracing on;"
                    + " the library's trace lines follow on standard error:");
            System.out.flush();
            ClassLoaderDump.setDebug(1);
            ClassLoaderDump.getClassLoaderClasses(loader);
        }
    }

    private static String name(ClassLoader loader) {
        return loader == null ? "the bootstrap loader" : "'" + loader.getName() + "'";
    }
}
