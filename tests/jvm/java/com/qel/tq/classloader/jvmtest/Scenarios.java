package com.qel.tq.classloader.jvmtest;

import com.qel.tq.classloader.ClassLoaderDump;

import java.io.File;
import java.io.PrintStream;
import java.lang.reflect.Field;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.function.Consumer;

/**
 * What a child JVM does for one test. run_jvm.cmake compares the JVM's standard
 * error with the exact lines expected; these scenarios check the lists
 * themselves and mark their steps on standard error, so the library's lines
 * can be told apart by where they fall.
 *
 * <p>Written for Java 8, so that every JDK the library supports runs the
 * same scenarios.
 */
public final class Scenarios {
    private static final String SAMPLE = "com.qel.tq.samples.Circle";

    /**
     * The scenarios that compare the library's answer with the JDK's own
     * (checkAgainstOracle), which need OracleAgent as a java agent: the
     * tests' build reads this line and starts them with it
     * (tests/jvm/Scenarios.cmake).
     */
    static final String[] COMPARED = {"oracle", "threads", "stress"};

    private Scenarios() {
    }

    public static void main(String[] args) throws Exception {
        Map<String, Consumer<String[]>> scenarios = new LinkedHashMap<>();
        scenarios.put("quiet", Scenarios::quiet);
        scenarios.put("oracle", Scenarios::oracle);
        scenarios.put("trace", Scenarios::trace);
        scenarios.put("no-agent", Scenarios::noAgent);
        scenarios.put("shutdown", Scenarios::shutdown);
        scenarios.put("shutdown-exit", Scenarios::shutdownExit);
        scenarios.put("threads", Scenarios::threads);
        scenarios.put("array-list", Scenarios::arrayList);
        scenarios.put("linked-caller", Scenarios::linkedCaller);
        scenarios.put("empty-listings", Scenarios::emptyListings);
        scenarios.put("stress", a -> Stress.run(Integer.getInteger("cld.stress.seconds", 10)));
        Consumer<String[]> scenario = scenarios.get(args.length == 0 ? "" : args[0]);
        if (scenario == null) {
            throw new IllegalArgumentException("scenarios: " + scenarios.keySet());
        }
        scenario.accept(args);
        System.out.println("scenario " + args[0] + " passed");
    }

    // -- helpers --------------------------------------------------------------

    static void check(boolean condition, String what) {
        if (!condition) {
            throw new AssertionError(what);
        }
    }

    static void mark(String step) {
        System.err.println("-- " + step);
    }

    /**
     * Past the given time, prints every Java thread's stack to standard error
     * and ends the JVM with status 3, so that a deadlock shows where it sits
     * instead of as a bare time-out of run_jvm.cmake.
     */
    static void startWatchdog(int seconds) {
        Thread watchdog = new Thread(() -> {
            try {
                Thread.sleep(seconds * 1000L);
            } catch (InterruptedException e) {
                return;
            }
            PrintStream out = System.err;
            out.println("watchdog: no end after " + seconds + " s; threads:");
            for (Map.Entry<Thread, StackTraceElement[]> entry : Thread.getAllStackTraces().entrySet()) {
                out.println(entry.getKey() + " " + entry.getKey().getState());
                for (StackTraceElement frame : entry.getValue()) {
                    out.println("\tat " + frame);
                }
            }
            out.flush();
            Runtime.getRuntime().halt(3);
        }, "watchdog");
        watchdog.setDaemon(true);
        watchdog.start();
    }

    /** How long a threaded scenario may take before its watchdog fires. */
    static int watchdogSeconds(int normal) {
        return Integer.getInteger("cld.watchdog.seconds", normal);
    }

    /** A URL loader that can tell its name on every JDK (names came with Java 9). */
    static final class NamedLoader extends URLClassLoader {
        private final String label;

        NamedLoader(String label, URL[] urls, ClassLoader parent) {
            super(urls, parent);
            this.label = label;
        }

        @Override
        public String toString() {
            return label;
        }
    }

    /**
     * The loader above the application loader: the platform loader on 9 and
     * newer, the extension loader on 8.
     */
    static ClassLoader platformLoader() {
        return ClassLoader.getSystemClassLoader().getParent();
    }

    /** A loader of its own that has defined Circle, its superclass and its interface. */
    static ClassLoader sampleLoader(String sampleClass) {
        try {
            URL samples = new File(System.getProperty("cld.samples")).toURI().toURL();
            ClassLoader loader = new NamedLoader("samples", new URL[] {samples}, platformLoader());
            Class<?> type = Class.forName(sampleClass, true, loader);
            check(type.getClassLoader() == loader, sampleClass + " came from elsewhere");
            return loader;
        } catch (ReflectiveOperationException | java.io.IOException e) {
            throw new IllegalStateException(e);
        }
    }

    static List<Class<?>> reversed(Class<?>[] classes) {
        List<Class<?>> list = new ArrayList<>(Arrays.asList(classes));
        Collections.reverse(list);
        return list;
    }

    static String describe(ClassLoader loader) {
        return loader == null ? "bootstrap" : loader.toString();
    }

    /** The JDK's answer for loader, in the order the library lists. */
    static List<Class<?>> jdkAnswer(ClassLoader loader) {
        return reversed(OracleAgent.initiated(loader));
    }

    /**
     * What is wrong with a listing set between the JDK's answers taken just
     * before and just after it, or null. The JVM's own threads (the
     * compilers, the reference handler, the cleaner) load classes when they
     * first need them, later on a busy machine, so a loader may gain some
     * between two queries: every class of the earlier answer must be
     * listed, once, and every class listed must be in the later answer.
     * Where the two answers agree nothing moved, and the listing must be
     * exactly them, in the library's order; a table that grew may have
     * been walked in another order.
     */
    static String offBetween(List<Class<?>> before, List<Class<?>> listed, List<Class<?>> after) {
        String counts = "listed " + listed.size() + " classes, the JDK " + before.size() + " before and "
                + after.size() + " after";
        if (before.equals(after)) {
            if (listed.equals(before)) {
                return null;
            }
            int index = 0;
            while (index < listed.size() && index < before.size() && listed.get(index) == before.get(index)) {
                index++;
            }
            return counts + "; first difference at " + index;
        }
        Set<Class<?>> held = new HashSet<>(listed);
        if (held.size() != listed.size()) {
            return counts + "; some listed twice";
        }
        for (Class<?> type : before) {
            if (!held.contains(type)) {
                return counts + "; " + type.getName() + ", held before, is not listed";
            }
        }
        Set<Class<?>> later = new HashSet<>(after);
        for (Class<?> type : listed) {
            if (!later.contains(type)) {
                return counts + "; " + type.getName() + " is listed, and the JDK did not hold it after";
            }
        }
        return null;
    }

    static void checkAgainstOracle(ClassLoader loader, boolean strict) {
        List<Class<?>> before = jdkAnswer(loader);
        ArrayList<Class<?>> listed = ClassLoaderDump.getClassLoaderClasses(loader);
        List<Class<?>> after = jdkAnswer(loader);
        check(listed.getClass() == ArrayList.class, "not an ArrayList");
        String off = offBetween(before, listed, after);
        if (strict && off != null) {
            throw new AssertionError(describe(loader) + ": " + off);
        }
    }

    static List<Class<?>> listQuietly(ClassLoader loader) {
        List<Class<?>> listed = ClassLoaderDump.getClassLoaderClasses(loader);
        check(listed != null && listed.getClass() == ArrayList.class, "not an ArrayList");
        return listed;
    }

    // -- scenarios ------------------------------------------------------------

    static void quiet(String[] args) {
        check(ClassLoaderDump.class.getClassLoader() == ClassLoader.getSystemClassLoader(),
                "the library's class came from elsewhere");
    }

    static void oracle(String[] args) {
        ClassLoader custom = sampleLoader(SAMPLE);
        ClassLoader[] loaders = {ClassLoader.getSystemClassLoader(), platformLoader(), null, custom};
        // The first round resolves whatever the comparison itself needs, which
        // the application loader then also records as initiated.
        for (int round = 0; round < 2; round++) {
            for (ClassLoader loader : loaders) {
                checkAgainstOracle(loader, round == 1);
            }
        }
        List<String> names = new ArrayList<>();
        for (Class<?> type : listQuietly(custom)) {
            names.add(type.getName());
        }
        check(names.containsAll(Arrays.asList(SAMPLE, "com.qel.tq.samples.Base", "com.qel.tq.samples.Shape")),
                "custom loader lists " + names);
        check(listQuietly(null).contains(Object.class), "bootstrap list lacks Object");
        check(listQuietly(ClassLoader.getSystemClassLoader()).contains(Scenarios.class),
                "application list lacks the scenario class");
    }

    static void trace(String[] args) {
        ClassLoader custom = sampleLoader(SAMPLE);
        mark("setDebug(1), two listings");
        ClassLoaderDump.setDebug(1);
        listQuietly(custom);
        listQuietly(custom);
        for (int flag : new int[] {2, -1}) {
            mark("setDebug(" + flag + ")");
            ClassLoaderDump.setDebug(flag);
            listQuietly(custom);
        }
        mark("setDebug(1), setDebug(0)");
        ClassLoaderDump.setDebug(1);
        ClassLoaderDump.setDebug(0);
        listQuietly(custom);
        mark("end");
    }

    static void noAgent(String[] args) {
        System.load(System.getProperty("cld.library"));
        ClassLoader custom = sampleLoader(SAMPLE);
        for (ClassLoader loader : new ClassLoader[] {ClassLoader.getSystemClassLoader(), null, custom}) {
            check(listQuietly(loader).isEmpty(), "a list without an agent is not empty");
        }
        mark("setDebug(1), two listings");
        ClassLoaderDump.setDebug(1);
        check(listQuietly(custom).isEmpty(), "a traced list without an agent is not empty");
        check(listQuietly(custom).isEmpty(), "a list without an agent is not empty");
        mark("setDebug(1) at the end: no agent, so no handler and no unload writes");
        ClassLoaderDump.setDebug(1);
    }

    static void shutdown(String[] args) {
        ClassLoaderDump.setDebug(1);
    }

    static void shutdownExit(String[] args) {
        ClassLoaderDump.setDebug(1);
        System.out.println("scenario " + args[0] + " passed");
        System.exit(0);
    }

    /** A listing of loaders[loader] that differed from the answer before the threads. */
    static final class Differing {
        final String where;
        final int loader;
        final List<Class<?>> listed;

        Differing(String where, int loader, List<Class<?>> listed) {
            this.where = where;
            this.loader = loader;
            this.listed = listed;
        }
    }

    static void threads(String[] args) {
        startWatchdog(watchdogSeconds(60));
        ClassLoader[] loaders = {sampleLoader(SAMPLE), sampleLoader("com.qel.tq.samples.Shape")};
        // Each listing against the JDK's answers before all threads and after
        // them: one that differs from the first is kept, and judged once the
        // second is known.
        List<List<Class<?>>> expected = new ArrayList<>();
        for (ClassLoader loader : loaders) {
            checkAgainstOracle(loader, false);
            expected.add(jdkAnswer(loader));
        }
        for (int index = 0; index < loaders.length; index++) {
            List<Class<?>> listed = listQuietly(loaders[index]);
            String off = offBetween(expected.get(index), listed, jdkAnswer(loaders[index]));
            check(off == null, "single-threaded list is off: " + off);
        }
        int threadCount = 8;
        int rounds = 500;
        ConcurrentLinkedQueue<String> problems = new ConcurrentLinkedQueue<>();
        ConcurrentLinkedQueue<Differing> differing = new ConcurrentLinkedQueue<>();
        CountDownLatch start = new CountDownLatch(1);
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < threadCount; t++) {
            int offset = t;
            Thread thread = new Thread(() -> {
                try {
                    start.await();
                    for (int round = 0; round < rounds; round++) {
                        int which = (round + offset) % loaders.length;
                        List<Class<?>> listed = ClassLoaderDump.getClassLoaderClasses(loaders[which]);
                        if (!expected.get(which).equals(listed)) {
                            differing.add(new Differing("thread " + offset + " round " + round, which, listed));
                        }
                    }
                } catch (InterruptedException e) {
                    problems.add("interrupted");
                }
            });
            thread.start();
            threads.add(thread);
        }
        start.countDown();
        for (Thread thread : threads) {
            try {
                thread.join();
            } catch (InterruptedException e) {
                throw new IllegalStateException(e);
            }
        }
        List<List<Class<?>>> later = new ArrayList<>();
        for (ClassLoader loader : loaders) {
            later.add(jdkAnswer(loader));
        }
        for (Differing listing : differing) {
            String off = offBetween(expected.get(listing.loader), listing.listed, later.get(listing.loader));
            if (off != null) {
                problems.add(listing.where + ": " + off);
            }
        }
        check(problems.isEmpty(), problems.size() + " wrong lists, first: " + problems.peek());
    }

    static void arrayList(String[] args) {
        System.load(System.getProperty("cld.probe"));
        ArrayListProbe.bind(System.getProperty("cld.library"));
        check(!ArrayListProbe.globalScopeHasBuilder(), "the agent's builder is in the global scope");
        check(ArrayListProbe.addMethodIsNull(), "addObjectToArrayList is set before the first creation");

        Object empty = ArrayListProbe.create(0);
        Object three = ArrayListProbe.create(3);
        check(empty instanceof ArrayList && three instanceof ArrayList, "not ArrayLists");
        check(empty != three, "the same list twice");
        check(((ArrayList<?>) empty).isEmpty() && ((ArrayList<?>) three).isEmpty(), "lists not empty");
        check(capacity(empty) == 0 && capacity(three) == 3, "capacities "
                + capacity(empty) + " and " + capacity(three));
        check(!ArrayListProbe.addMethodIsNull(), "addObjectToArrayList is still null");

        String element = "element";
        check(ArrayListProbe.addThroughExportedMethod(three, element), "add returned false");
        check(((ArrayList<?>) three).size() == 1 && ((ArrayList<?>) three).get(0) == element,
                "the exported add method did not add");

        mark("capacity -1");
        try {
            Object refused = ArrayListProbe.create(-1);
            throw new AssertionError("capacity -1 gave " + refused);
        } catch (IllegalArgumentException expectedException) {
            check(String.valueOf(expectedException.getMessage()).contains("-1"),
                    "unexpected message " + expectedException.getMessage());
        }
        mark("end");
    }

    /**
     * A JNI library linked with -lclassloaderdump, loaded beside the agent,
     * which the JVM started from another file of the same name. On glibc,
     * which matches the library by its SONAME, the caller uses the agent's
     * own instance: one copy is mapped,
     * and a Java listing alone sets the method ID it reads. On musl, which
     * gives a library loaded by its path no short name,
     * the caller's run path brings a second copy, and the JVM, which looks
     * for natives in the libraries System.load loaded and theirs first,
     * binds ClassLoaderDump's to it: every listing is empty. Either way the
     * caller's list holds what it added.
     */
    static void linkedCaller(String[] args) {
        System.load(System.getProperty("cld.caller"));
        boolean shares = LinkedCaller.onGlibc();
        check(mappedCopies().size() == (shares ? 1 : 2), "mapped copies of the library: " + mappedCopies());
        check(LinkedCaller.addMethodIsNull(), "the method ID is set before any listing");
        boolean listed = !listQuietly(ClassLoader.getSystemClassLoader()).isEmpty();
        check(listed == shares, shares ? "the agent's listing is empty" : "the second copy lists classes");
        check(!LinkedCaller.addMethodIsNull(), "a Java listing left the caller's method ID null");
        Object list = LinkedCaller.pair("first", "second");
        check(Arrays.asList("first", "second").equals(list), "the caller's list is " + list);
        check(!LinkedCaller.addMethodIsNull(), "the caller's own call left the method ID null");
    }

    /** The files named libclassloaderdump.so that this process maps. */
    static Set<String> mappedCopies() {
        Set<String> copies = new java.util.TreeSet<>();
        try (java.io.BufferedReader maps = new java.io.BufferedReader(new java.io.FileReader("/proc/self/maps"))) {
            for (String line; (line = maps.readLine()) != null;) {
                int path = line.indexOf('/');
                if (path >= 0 && line.endsWith("/libclassloaderdump.so")) {
                    copies.add(line.substring(path));
                }
            }
        } catch (java.io.IOException e) {
            throw new IllegalStateException(e);
        }
        return copies;
    }

    /**
     * Every listing empty, though the agent runs: the natives are bound to
     * an instance of the library that the JVM did not start as its agent.
     */
    static void emptyListings(String[] args) {
        for (ClassLoader loader : new ClassLoader[] {ClassLoader.getSystemClassLoader(), platformLoader(), null}) {
            check(listQuietly(loader).isEmpty(), describe(loader) + " lists classes");
        }
    }

    /** The length of the list's backing array, which its initial capacity sets. */
    static int capacity(Object list) {
        try {
            Field elements = ArrayList.class.getDeclaredField("elementData");
            elements.setAccessible(true);
            return ((Object[]) elements.get(list)).length;
        } catch (ReflectiveOperationException e) {
            throw new IllegalStateException("run with --add-opens java.base/java.util=ALL-UNNAMED", e);
        }
    }
}
