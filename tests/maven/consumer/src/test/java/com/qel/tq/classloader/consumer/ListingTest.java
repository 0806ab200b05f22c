package com.qel.tq.classloader.consumer;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.qel.tq.classloader.ClassLoaderDump;

import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;

import org.junit.Test;

/**
 * What a Maven user's test sees with the jar and the agent from the release's
 * repository: the listing of the test's own loader is the JDK's own answer
 * (Instrumentation.getInitiatedClasses, through the -javaagent the build
 * passes) in reverse.
 */
public class ListingTest {
    @Test
    public void listsTheTestsLoaderAsTheJdkDoes() throws Exception {
        Method oracle = Class.forName("com.qel.tq.classloader.jvmtest.OracleAgent")
                .getMethod("initiated", ClassLoader.class);
        ClassLoader loader = ListingTest.class.getClassLoader();
        // The first round resolves whatever the comparison itself needs, which
        // the loader then also records as initiated.
        // The listing is set between the JDK's answers just before and just
        // after it: the JVM's own threads may load classes in between.
        for (int round = 0; round < 2; round++) {
            List<Class<?>> before = answer(oracle, loader);
            ArrayList<Class<?>> listed = ClassLoaderDump.getClassLoaderClasses(loader);
            List<Class<?>> after = answer(oracle, loader);
            if (round == 1) {
                if (before.equals(after)) {
                    assertEquals(before, listed);
                } else {
                    assertEquals("a class listed twice", listed.size(), new HashSet<>(listed).size());
                    assertTrue("a class held before is not listed", listed.containsAll(before));
                    assertTrue("a class listed is not held after", after.containsAll(listed));
                }
                assertTrue(listed.contains(ListingTest.class));
                assertTrue(listed.contains(ClassLoaderDump.class));
            }
        }
    }

    /** The JDK's answer, in the order the library lists. */
    private static List<Class<?>> answer(Method oracle, ClassLoader loader) throws Exception {
        List<Class<?>> answer = new ArrayList<>(Arrays.asList((Class<?>[]) oracle.invoke(null, loader)));
        Collections.reverse(answer);
        return answer;
    }
}
