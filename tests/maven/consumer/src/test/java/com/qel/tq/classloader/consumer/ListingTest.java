package com.qel.tq.classloader.consumer;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.qel.tq.classloader.ClassLoaderDump;

import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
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
        for (int round = 0; round < 2; round++) {
            ArrayList<Class<?>> listed = ClassLoaderDump.getClassLoaderClasses(loader);
            List<Class<?>> expected = new ArrayList<>(Arrays.asList((Class<?>[]) oracle.invoke(null, loader)));
            Collections.reverse(expected);
            if (round == 1) {
                assertEquals(expected, listed);
                assertTrue(listed.contains(ListingTest.class));
                assertTrue(listed.contains(ClassLoaderDump.class));
            }
        }
    }
}
