package com.qel.tq.classloader.bench;

import com.qel.tq.classloader.ClassLoaderDump;
import com.qel.tq.classloader.synthetic.SyntheticLoader;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.lang.instrument.Instrumentation;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicLong;
import java.util.function.ToIntFunction;

/**
 * Measures the listing against what a Java developer would use instead, the
 * JDK's {@code Instrumentation.getInitiatedClasses}. Each figure comes from
 * this one JVM: warm-up rounds first, so the JIT has compiled ArrayList.add
 * and the loops, then measured rounds, of which the median, minimum and
 * maximum are quoted. Every result feeds a sink, so no work can be dropped.
 *
 * <p>Run as the agent of its own JVM ({@code -javaagent} of this jar) and
 * with the library as {@code -agentpath}. Arguments: {@code full} or
 * {@code smoke}, and the CSV file to write; or {@code profile} and a number
 * of seconds to spend listing a 100 000-class loader under a profiler. The start-up and memory figures
 * come from child JVMs of the same java.
 */
public final class ListingBenchmark {
    private static volatile Instrumentation instrumentation;
    private static volatile long sink;

    private ListingBenchmark() {
    }

    public static void premain(String options, Instrumentation given) {
        instrumentation = given;
    }

    private record Plan(int[] sizes, int warmups, int rounds, long roundNanos, int[] threads,
                        long threadWindowNanos, int startups) {
    }

    private static final Plan FULL = new Plan(new int[] {10, 1_000, 10_000, 100_000}, 8, 15,
            200_000_000L, new int[] {1, 2, 4, 8}, 2_000_000_000L, 20);
    private static final Plan SMOKE = new Plan(new int[] {10, 1_000}, 2, 3, 5_000_000L,
            new int[] {1, 2}, 50_000_000L, 2);

    public static void main(String[] args) throws Exception {
        if (args.length >= 1 && args[0].equals("child")) {
            child(args);
            return;
        }
        if (args.length == 2 && args[0].equals("profile")) {
            profile(Integer.parseInt(args[1]));
            return;
        }
        if (args.length != 2 || !(args[0].equals("full") || args[0].equals("smoke"))) {
            System.err.println("usage: ListingBenchmark full|smoke <results.csv>");
            System.exit(2);
        }
        if (instrumentation == null) {
            throw new IllegalStateException("start the JVM with -javaagent:<this jar>");
        }
        Plan plan = args[0].equals("full") ? FULL : SMOKE;
        Path csv = Path.of(args[1]);
        List<String> rows = new ArrayList<>();
        rows.add("section,case,size,threads,median,min,max,unit");
        PrintStream out = System.out;
        out.printf(Locale.ROOT, "classloaderdump benchmark: JDK %s, %d cores, %s%n",
                Runtime.version(), Runtime.getRuntime().availableProcessors(), args[0]);

        perListing(plan, out, rows);
        threads(plan, out, rows);
        double versionMillis = startup(plan, out, rows);
        agentPath(plan, out, rows, versionMillis);
        memory(plan, out, rows);

        Files.write(csv, rows, StandardCharsets.UTF_8);
        out.println();
        out.println("CSV: " + csv.toAbsolutePath());
        if (sink == 42) {
            out.println("(sink)");
        }
    }

    // -- time per listing -------------------------------------------------------

    private static SyntheticLoader loaderWith(int classes) {
        SyntheticLoader loader = new SyntheticLoader("bench-" + classes, null);
        loader.defineClasses("bench" + classes, classes);
        return loader;
    }

    /** The listing itself. */
    private static int listing(ClassLoader loader) {
        ArrayList<Class<?>> list = ClassLoaderDump.getClassLoaderClasses(loader);
        return list.size() + System.identityHashCode(list.get(0));
    }

    /** What a user writes to get the same list from the JDK. */
    private static int peer(ClassLoader loader) {
        Class<?>[] initiated = instrumentation.getInitiatedClasses(loader);
        ArrayList<Class<?>> list = new ArrayList<>(initiated.length);
        for (int index = initiated.length - 1; index >= 0; index--) {
            list.add(initiated[index]);
        }
        return list.size() + System.identityHashCode(list.get(0));
    }

    private static int bareQuery(ClassLoader loader) {
        Class<?>[] initiated = instrumentation.getInitiatedClasses(loader);
        return initiated.length + System.identityHashCode(initiated[0]);
    }

    /** Nanoseconds per call: median, min, max over the measured rounds. */
    private static double[] measure(Plan plan, ClassLoader loader, ToIntFunction<ClassLoader> call) {
        long start = System.nanoTime();
        int calls = 0;
        long local = 0;
        while (calls < 3 || System.nanoTime() - start < plan.roundNanos() / 4) {
            local += call.applyAsInt(loader);
            calls++;
        }
        long perCall = Math.max(1, (System.nanoTime() - start) / calls);
        int batch = (int) Math.max(1, Math.min(1_000_000, plan.roundNanos() / perCall));
        double[] samples = new double[plan.rounds()];
        for (int round = -plan.warmups(); round < plan.rounds(); round++) {
            long begin = System.nanoTime();
            for (int index = 0; index < batch; index++) {
                local += call.applyAsInt(loader);
            }
            long elapsed = System.nanoTime() - begin;
            if (round >= 0) {
                samples[round] = (double) elapsed / batch;
            }
        }
        sink += local;
        return summary(samples);
    }

    private static double[] summary(double[] samples) {
        double[] sorted = samples.clone();
        Arrays.sort(sorted);
        return new double[] {sorted[sorted.length / 2], sorted[0], sorted[sorted.length - 1]};
    }

    private static void perListing(Plan plan, PrintStream out, List<String> rows) {
        out.println();
        out.println("Time per listing (median [min .. max] over rounds)");
        out.printf(Locale.ROOT, "%9s %8s  %-28s %-28s %-28s %10s %8s%n", "classes", "listed",
                "listing", "peer: JDK + reversed copy", "JDK query alone", "per class", "ratio");
        for (int size : plan.sizes()) {
            SyntheticLoader loader = loaderWith(size);
            int listed = ClassLoaderDump.getClassLoaderClasses(loader).size();
            double[] ours = measure(plan, loader, ListingBenchmark::listing);
            double[] theirs = measure(plan, loader, ListingBenchmark::peer);
            double[] bare = measure(plan, loader, ListingBenchmark::bareQuery);
            double ratio = ours[0] / theirs[0];
            out.printf(Locale.ROOT, "%9d %8d  %-28s %-28s %-28s %8.1f ns %7.2fx%n", size, listed,
                    time(ours), time(theirs), time(bare), ours[0] / listed, ratio);
            rows.add(row("listing", "library", size, 1, ours, "ns"));
            rows.add(row("listing", "peer", size, 1, theirs, "ns"));
            rows.add(row("listing", "jdk-query", size, 1, bare, "ns"));
            rows.add(String.format(Locale.ROOT, "listing,ratio,%d,1,%.3f,,,x", size, ratio));
            rows.add(String.format(Locale.ROOT, "listing,per-class,%d,1,%.2f,,,ns", size, ours[0] / listed));
        }
    }

    // -- threads ----------------------------------------------------------------

    private static void threads(Plan plan, PrintStream out, List<String> rows) throws InterruptedException {
        int size = plan.sizes().length > 2 ? 10_000 : plan.sizes()[plan.sizes().length - 1];
        SyntheticLoader loader = loaderWith(size);
        out.println();
        out.printf(Locale.ROOT, "Listings per second in total, %d-class loader, threads at once"
                + " (median [min .. max] of 3 windows)%n", size);
        for (int count : plan.threads()) {
            window(loader, count, plan.threadWindowNanos() / 4);
            double[] samples = new double[3];
            for (int index = 0; index < samples.length; index++) {
                samples[index] = window(loader, count, plan.threadWindowNanos());
            }
            double[] rate = summary(samples);
            out.printf(Locale.ROOT, "  %2d threads: %10.0f /s  [%.0f .. %.0f]%n", count, rate[0],
                    rate[1], rate[2]);
            rows.add(row("threads", "listings-per-second", size, count, rate, "1/s"));
        }
    }

    private static double window(ClassLoader loader, int threads, long nanos) throws InterruptedException {
        AtomicLong done = new AtomicLong();
        CountDownLatch start = new CountDownLatch(1);
        List<Thread> workers = new ArrayList<>();
        long[] bounds = new long[1];
        for (int index = 0; index < threads; index++) {
            Thread worker = new Thread(() -> {
                long local = 0;
                long count = 0;
                try {
                    start.await();
                } catch (InterruptedException e) {
                    return;
                }
                while (System.nanoTime() < bounds[0]) {
                    local += listing(loader);
                    count++;
                }
                done.addAndGet(count);
                sink += local;
            });
            worker.start();
            workers.add(worker);
        }
        long begin = System.nanoTime();
        bounds[0] = begin + nanos;
        start.countDown();
        for (Thread worker : workers) {
            worker.join();
        }
        return done.get() * 1e9 / (System.nanoTime() - begin);
    }

    // -- start-up and memory, in child JVMs ---------------------------------------

    private static List<String> childCommand(boolean agent, String... tail) {
        List<String> command = new ArrayList<>();
        command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
        if (agent) {
            command.add("-agentpath:" + System.getProperty("cld.library"));
        }
        command.addAll(Arrays.asList(tail));
        return command;
    }

    private static String run(List<String> command) throws IOException, InterruptedException {
        return run(command, Map.of());
    }

    private static String run(List<String> command, Map<String, String> environment)
            throws IOException, InterruptedException {
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
        builder.environment().putAll(environment);
        Process process = builder.start();
        StringBuilder output = new StringBuilder();
        try (BufferedReader reader = new BufferedReader(
                new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
            for (String line; (line = reader.readLine()) != null; ) {
                output.append(line).append('\n');
            }
        }
        if (process.waitFor() != 0) {
            throw new IllegalStateException(command + " failed:\n" + output);
        }
        return output.toString();
    }

    /** java -version with and without the agent; gives the median without it. */
    private static double startup(Plan plan, PrintStream out, List<String> rows)
            throws IOException, InterruptedException {
        out.println();
        out.printf(Locale.ROOT, "JVM start-up, java -version, %d runs each (median [min .. max])%n",
                plan.startups());
        double[][] results = new double[2][];
        for (int agent = 0; agent < 2; agent++) {
            double[] samples = new double[plan.startups()];
            run(childCommand(agent == 1, "-version"));
            for (int index = 0; index < samples.length; index++) {
                long begin = System.nanoTime();
                run(childCommand(agent == 1, "-version"));
                samples[index] = (System.nanoTime() - begin) / 1e6;
            }
            results[agent] = summary(samples);
        }
        out.printf(Locale.ROOT, "  without the agent: %s%n", millis(results[0]));
        out.printf(Locale.ROOT, "  with the agent:    %s%n", millis(results[1]));
        rows.add(row("startup", "without-agent", 0, 1, results[0], "ms"));
        rows.add(row("startup", "with-agent", 0, 1, results[1], "ms"));
        return results[0][0];
    }

    /** What the README puts before -jar on the launcher's java, and before that java. */
    private static final String README_OPTIONS =
            "-XX:+IgnoreUnrecognizedVMOptions -Xlog:disable -Xlog:all=warning:stderr -XX:-UsePerfData -Xint";
    /** The README's options but the interpreter alone, to show what that is worth. */
    private static final String README_JIT_OPTIONS = README_OPTIONS.replace(" -Xint", "");
    private static final List<String> README_ENV =
            List.of("env", "-u", "JAVA_TOOL_OPTIONS", "-u", "_JAVA_OPTIONS", "-u", "JDK_JAVA_OPTIONS");

    /**
     * The all jar's launcher, a JVM of its own before the real one: on a
     * first run (an empty cache: it writes the library out) and cached (it
     * compares the file there with its own copy), as it is and with the
     * options the README gives the inner java (under env, as the README
     * runs it), and with those but compiled code (all of it, or C1's alone)
     * or without the JDK's class-data archive, to show what each is worth.
     * Each is set against java -version's median, as start-up measured.
     */
    private static void agentPath(Plan plan, PrintStream out, List<String> rows, double versionMillis)
            throws IOException, InterruptedException {
        String[][] variants = {
            {"plain", ""},
            {"no-perf-data", "-XX:-UsePerfData"},
            {"readme", README_OPTIONS},
            {"readme-jit", README_JIT_OPTIONS},
            {"readme-c1", README_JIT_OPTIONS + " -XX:TieredStopAtLevel=1"},
            {"readme-no-cds", README_OPTIONS + " -Xshare:off"},
        };
        Path cache = Files.createTempDirectory("cld-bench-cache");
        out.println();
        out.printf(Locale.ROOT, "The all jar's agentpath, %d runs each (median [min .. max]); README's: %s java %s%n",
                plan.startups(), String.join(" ", README_ENV), README_OPTIONS);
        for (String[] variant : variants) {
            List<String> command = new ArrayList<>();
            if (variant[0].startsWith("readme")) {
                command.addAll(README_ENV);
            }
            command.addAll(childCommand(false));
            if (!variant[1].isEmpty()) {
                command.addAll(Arrays.asList(variant[1].split(" ")));
            }
            command.addAll(List.of("-jar", System.getProperty("cld.all.jar"), "agentpath"));
            for (boolean cached : new boolean[] {false, true}) {
                double[] samples = new double[plan.startups()];
                for (int index = -1; index < samples.length; index++) {
                    if (!cached) {
                        removeTree(cache);
                    }
                    long begin = System.nanoTime();
                    run(command, Map.of("XDG_CACHE_HOME", cache.toString()));
                    if (index >= 0) {
                        samples[index] = (System.nanoTime() - begin) / 1e6;
                    }
                }
                double[] result = summary(samples);
                String name = variant[0] + (cached ? "-cached" : "-first");
                out.printf(Locale.ROOT, "  %-22s %s  %.2fx java -version%n", name + ":", millis(result),
                        result[0] / versionMillis);
                rows.add(row("agentpath", name, 0, 1, result, "ms"));
            }
        }
        removeTree(cache);
        Files.delete(cache);
    }

    private static void removeTree(Path root) throws IOException {
        if (!Files.exists(root)) {
            return;
        }
        try (var paths = Files.walk(root)) {
            for (Path path : paths.sorted(Comparator.reverseOrder()).toList()) {
                if (!path.equals(root)) {
                    path.toFile().setWritable(true);
                    Files.delete(path);
                }
            }
        }
    }

    private static void memory(Plan plan, PrintStream out, List<String> rows)
            throws IOException, InterruptedException {
        int size = plan.sizes()[plan.sizes().length - 1];
        String classPath = System.getProperty("java.class.path");
        out.println();
        out.printf(Locale.ROOT, "Peak resident size (VmHWM) of a JVM holding a %d-class loader%n", size);
        String[] modes = {"none", "listing", "peer"};
        String[] labels = {"no listing", "one listing", "one JDK query + copy"};
        long base = 0;
        for (int index = 0; index < modes.length; index++) {
            String output = run(childCommand(true, "-javaagent:" + jarOf(), "-Xmx512m", "-cp",
                    classPath, ListingBenchmark.class.getName(), "child", modes[index],
                    Integer.toString(size)));
            long kib = Long.parseLong(output.lines().filter(l -> l.startsWith("VmHWM"))
                    .findFirst().orElseThrow().replaceAll("\\D", ""));
            if (index == 0) {
                base = kib;
            }
            out.printf(Locale.ROOT, "  %-22s %8d KiB  (%+d KiB)%n", labels[index] + ":", kib, kib - base);
            rows.add(String.format(Locale.ROOT, "memory,%s,%d,1,%d,,,KiB", modes[index], size, kib));
        }
    }

    private static String jarOf() {
        return Path.of(ListingBenchmark.class.getProtectionDomain().getCodeSource().getLocation()
                .getPath()).toString();
    }

    /** A child JVM: builds the loader, lists it (or not), reports its peak RSS. */
    private static void child(String[] args) throws IOException {
        SyntheticLoader loader = loaderWith(Integer.parseInt(args[2]));
        System.gc();
        int size = switch (args[1]) {
            case "listing" -> listing(loader);
            case "peer" -> peer(loader);
            default -> 0;
        };
        sink += size;
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("VmHWM")) {
                System.out.println(line);
            }
        }
    }

    /** Lists a 100 000-class loader over and over, for a profiler to watch. */
    private static void profile(int seconds) {
        SyntheticLoader loader = loaderWith(100_000);
        long end = System.nanoTime() + seconds * 1_000_000_000L;
        long listings = 0;
        while (System.nanoTime() < end) {
            sink += listing(loader);
            listings++;
        }
        System.out.println(listings + " listings of " + loader + " in " + seconds + " s");
    }

    // -- formatting -------------------------------------------------------------

    private static String time(double[] nanos) {
        return scaled(nanos[0]) + " [" + scaled(nanos[1]) + " .. " + scaled(nanos[2]) + "]";
    }

    private static String scaled(double nanos) {
        if (nanos >= 1e6) {
            return String.format(Locale.ROOT, "%.2f ms", nanos / 1e6);
        }
        if (nanos >= 1e3) {
            return String.format(Locale.ROOT, "%.1f us", nanos / 1e3);
        }
        return String.format(Locale.ROOT, "%.0f ns", nanos);
    }

    private static String millis(double[] values) {
        return String.format(Locale.ROOT, "%.1f ms [%.1f .. %.1f]", values[0], values[1], values[2]);
    }

    private static String row(String section, String name, int size, int threads, double[] values,
                              String unit) {
        return String.format(Locale.ROOT, "%s,%s,%d,%d,%.2f,%.2f,%.2f,%s", section, name, size, threads,
                values[0], values[1], values[2], unit);
    }
}
