package com.qel.tq.classloader.jvmtest;

import com.qel.tq.classloader.ClassLoaderDump;
import com.qel.tq.classloader.synthetic.SyntheticLoader;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.ThreadLocalRandom;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicReferenceArray;

/**
 * Many threads list loaders while others create loaders, define classes in
 * them, drop them and collect them, and one thread flips the trace switch.
 * Every list must lie between the JDK's own answers taken just before and
 * just after it (Scenarios.offBetween), those of loaders whose tables grow
 * as they are walked too, and hold only classes. A watchdog ends a hung run
 * with a thread dump and exit status 3.
 */
final class Stress {
    private static final int LISTERS = 16;
    private static final int CHURNERS = 3;
    private static final int STABLE_LOADERS = 4;

    private Stress() {
    }

    static void run(int seconds) {
        long deadline = System.nanoTime() + seconds * 1_000_000_000L;
        Scenarios.startWatchdog(seconds + Scenarios.watchdogSeconds(60));

        List<ClassLoader> stable = new ArrayList<>();
        for (int index = 0; index < STABLE_LOADERS; index++) {
            SyntheticLoader loader = new SyntheticLoader("stable-" + index, null);
            loader.defineClasses("stable" + index, 20 + 40 * index);
            stable.add(loader);
        }
        AtomicReferenceArray<ClassLoader> churning = new AtomicReferenceArray<>(CHURNERS);
        ConcurrentLinkedQueue<String> problems = new ConcurrentLinkedQueue<>();
        AtomicLong listings = new AtomicLong();
        AtomicLong loadersMade = new AtomicLong();

        List<Thread> threads = new ArrayList<>();
        for (int index = 0; index < LISTERS; index++) {
            threads.add(new Thread(() -> {
                ThreadLocalRandom random = ThreadLocalRandom.current();
                while (System.nanoTime() < deadline && problems.isEmpty()) {
                    ClassLoader loader = stable.get(random.nextInt(stable.size()));
                    List<Class<?>> before = Scenarios.jdkAnswer(loader);
                    List<Class<?>> listed = ClassLoaderDump.getClassLoaderClasses(loader);
                    String off = Scenarios.offBetween(before, listed, Scenarios.jdkAnswer(loader));
                    if (off != null) {
                        problems.add(loader + ": " + off);
                    }
                    ClassLoader moving = churning.get(random.nextInt(CHURNERS));
                    if (moving != null) {
                        // Its table grows as the listing walks it.
                        List<Class<?>> earlier = Scenarios.jdkAnswer(moving);
                        List<Class<?>> moved = ClassLoaderDump.getClassLoaderClasses(moving);
                        if (moved.contains(null)) {
                            problems.add(moving + ": a null entry");
                        }
                        String movedOff = Scenarios.offBetween(earlier, moved, Scenarios.jdkAnswer(moving));
                        if (movedOff != null) {
                            problems.add(moving + ": " + movedOff);
                        }
                    }
                    listings.addAndGet(2);
                }
            }, "lister-" + index));
        }
        for (int index = 0; index < CHURNERS; index++) {
            int slot = index;
            threads.add(new Thread(() -> {
                long round = 0;
                while (System.nanoTime() < deadline && problems.isEmpty()) {
                    SyntheticLoader loader = new SyntheticLoader("churn-" + slot + "-" + round, null);
                    churning.set(slot, loader);
                    loader.defineClasses("churn" + slot + "r" + round, 200);
                    churning.set(slot, null);
                    loadersMade.incrementAndGet();
                    if (++round % 20 == 0) {
                        System.gc();
                    }
                }
            }, "churner-" + index));
        }
        threads.add(new Thread(() -> {
            ThreadLocalRandom random = ThreadLocalRandom.current();
            while (System.nanoTime() < deadline && problems.isEmpty()) {
                ClassLoaderDump.setDebug(random.nextInt(4) == 0 ? random.nextInt() : 0);
                try {
                    Thread.sleep(1);
                } catch (InterruptedException e) {
                    return;
                }
            }
            ClassLoaderDump.setDebug(0);
        }, "switch"));

        threads.forEach(Thread::start);
        for (Thread thread : threads) {
            try {
                thread.join();
            } catch (InterruptedException e) {
                throw new IllegalStateException(e);
            }
        }
        Scenarios.check(problems.isEmpty(), problems.size() + " problems, first: " + problems.peek());
        Scenarios.check(listings.get() > 0 && loadersMade.get() > 0, "nothing ran");
    }
}
