package com.qel.tq.classloader;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileInputStream;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * What the kernel says of this process, read from its own files under
 * /proc and /sys: who runs it, and the mounts it sees. Every file is read
 * as bytes and split one char per byte (ISO-8859-1), so that no decoder
 * takes a byte of the kernel's escapes into a character; only what is
 * shown to the user is decoded. Nothing here decides what is safe: the
 * launcher does.
 */
final class ProcFiles {

    private ProcFiles() {
    }

    /**
     * Who runs this JVM, and the uid that stands for every owner this user
     * namespace does not map (-1 where it maps every id, as the first
     * namespace does: there 65534 is an account like any other). Uids are
     * unsigned 32-bit numbers, held in a long: above 2^31 an int turns
     * them negative.
     */
    static final class Account {
        final long uid;
        final long unmapped;

        Account(long uid, long unmapped) {
            this.uid = uid;
            this.unmapped = unmapped;
        }
    }

    /** One readable line of /proc/self/mountinfo: the facts of one mount that the launcher weighs. */
    static final class Mount {
        final int id;
        final int major;
        final int minor;
        /** The mount point as the kernel's bytes, which paths are compared with. */
        final byte[] pointBytes;
        final String point;
        final String type;
        final boolean noexec;
        final boolean fuse;
        /** For a FUSE mount, the uid that mounted it, whose program answers every stat there. */
        final long fuseUser;
        /**
         * A FUSE mount that others may reach but whose kernel side checks
         * no mode (allow_other without default_permissions): its program
         * alone decides what anyone may do there.
         */
        final boolean fuseChecksNothing;
        /** The file system's own options as mountinfo writes them (an overlay's layers are among them). */
        final String superOptions;

        Mount(int id, int major, int minor, byte[] pointBytes, String type, boolean noexec, long fuseUser,
                boolean fuseChecksNothing, String superOptions) {
            this.id = id;
            this.major = major;
            this.minor = minor;
            this.pointBytes = pointBytes;
            this.point = decoded(pointBytes);
            this.type = type;
            this.noexec = noexec;
            this.fuse = fuseUser >= 0;
            this.fuseUser = fuseUser;
            this.fuseChecksNothing = fuseChecksNothing;
            this.superOptions = superOptions;
        }

        /** Whether this mount's point holds the path whose bytes are path (the point itself included). */
        boolean holds(byte[] path) {
            return holdsPath(pointBytes, path);
        }

        /** Whether this mount's point is the path whose bytes are path. */
        boolean isAt(byte[] path) {
            return Arrays.equals(pointBytes, path);
        }

        /** The values of one of the file system's options (name=value), unescaped, in order. */
        List<byte[]> option(String name) {
            List<byte[]> values = new ArrayList<>();
            for (String option : split(superOptions, ',')) {
                if (option.startsWith(name + "=")) {
                    values.add(unescape(option.substring(name.length() + 1)));
                }
            }
            return values;
        }
    }

    /**
     * A line of mountinfo that cannot be read: its number, and its mount
     * point where even that could be read (null where not), all that is
     * known of the mount it lists.
     */
    static final class UnreadableLine {
        final int number;
        final byte[] pointBytes;

        UnreadableLine(int number, byte[] pointBytes) {
            this.number = number;
            this.pointBytes = pointBytes;
        }

        /** Whether the mount this line lists may hold the path whose bytes are path. */
        boolean mayHold(byte[] path) {
            return pointBytes == null || holdsPath(pointBytes, path);
        }
    }

    /** /proc/self/mountinfo as read once: its mounts in the kernel's order, and the lines it could not read. */
    static final class MountTable {
        /** The table as the kernel wrote it: a later reading of the same bytes lists the same mounts. */
        final byte[] text;
        final List<Mount> mounts;
        /** The FUSE mounts among them, which every look at a place is held to. */
        final List<Mount> fuse;
        final List<UnreadableLine> unreadable;

        MountTable(byte[] text, List<Mount> mounts, List<UnreadableLine> unreadable) {
            this.text = text;
            this.mounts = mounts;
            this.unreadable = unreadable;
            this.fuse = new ArrayList<>();
            for (Mount mount : mounts) {
                if (mount.fuse) {
                    fuse.add(mount);
                }
            }
        }

        boolean isEmpty() {
            return mounts.isEmpty() && unreadable.isEmpty();
        }

        /** The mounts whose points hold the path whose bytes are path, in the kernel's order. */
        List<Mount> holding(byte[] path) {
            List<Mount> holding = new ArrayList<>();
            for (Mount mount : mounts) {
                if (mount.holds(path)) {
                    holding.add(mount);
                }
            }
            return holding;
        }
    }

    static final String MOUNTINFO = "/proc/self/mountinfo";

    /**
     * The mount table this process sees now; where its text is that of
     * before, before itself (parsing it again would cost the launcher's
     * start-up a few milliseconds, interpreted).
     */
    static MountTable mountTable(MountTable before) throws IOException {
        byte[] text = readAll(MOUNTINFO);
        if (before != null && Arrays.equals(text, before.text)) {
            return before;
        }
        List<Mount> mounts = new ArrayList<>();
        List<UnreadableLine> unreadable = new ArrayList<>();
        String[] lines = lines(text);
        for (int index = 0; index < lines.length; index++) {
            if (!lines[index].isEmpty()) {
                parseMount(lines[index], index + 1, mounts, unreadable);
            }
        }
        return new MountTable(text, mounts, unreadable);
    }

    /**
     * Adds the mount that a mountinfo line describes to mounts, or the line
     * to unreadable. Fields are split and unescaped on their bytes before
     * any is decoded: in Big5 or GBK the byte after a lead byte may be the
     * backslash of the kernel's \134, which a decoder would take into the
     * character.
     */
    static void parseMount(String line, int number, List<Mount> mounts, List<UnreadableLine> unreadable) {
        String[] fields = words(line);
        byte[] point = fields.length > 4 ? unescape(fields[4]) : null;
        int separator = -1;
        for (int index = 6; index < fields.length && separator < 0; index++) {
            if (fields[index].equals("-")) {
                separator = index;
            }
        }
        if (separator < 0 || separator + 3 >= fields.length) {
            unreadable.add(new UnreadableLine(number, point));
            return;
        }
        try {
            String type = fields[separator + 1];
            boolean fuse = type.equals("fuse") || type.equals("fuseblk") || type.startsWith("fuse.");
            long fuseUser = -1;
            boolean allowOther = false;
            boolean defaultPermissions = false;
            String superOptions = fields[separator + 3];
            for (String option : fuse ? split(superOptions, ',') : Collections.<String>emptyList()) {
                if (option.startsWith("user_id=")) {
                    fuseUser = uid(option.substring("user_id=".length()));
                }
                allowOther |= option.equals("allow_other");
                defaultPermissions |= option.equals("default_permissions");
            }
            if (fuse && fuseUser < 0) {
                unreadable.add(new UnreadableLine(number, point));
                return;
            }
            int colon = fields[2].indexOf(':');
            mounts.add(new Mount(Integer.parseInt(fields[0]), Integer.parseInt(fields[2].substring(0, colon)),
                    Integer.parseInt(fields[2].substring(colon + 1)), point, type,
                    split(fields[5], ',').contains("noexec"), fuseUser, fuse && allowOther && !defaultPermissions,
                    superOptions));
        } catch (NumberFormatException | IndexOutOfBoundsException unparsed) {
            unreadable.add(new UnreadableLine(number, point));
        }
    }

    /**
     * The file behind the loop device major:minor (or behind the loop
     * device whose partition it is), as the kernel names it; null where
     * the kernel names none: no loop device, or no /sys to ask.
     */
    static byte[] loopBackingFile(int major, int minor) throws IOException {
        if (major == 0) {
            return null; // a file system of no device: tmpfs, overlay, FUSE, a btrfs subvolume
        }
        String device = "/sys/dev/block/" + major + ":" + minor;
        for (String name : new String[] {device + "/loop/backing_file", device + "/../loop/backing_file"}) {
            if (new File(name).exists()) {
                byte[] named = readAll(name);
                int end = named.length;
                while (end > 0 && named[end - 1] == '\n') {
                    end--;
                }
                return Arrays.copyOf(named, end);
            }
        }
        return null;
    }

    /** Who runs this JVM, as the kernel tells it, and which uid stands for owners it does not map. */
    static Account account() throws IOException {
        long uid = -1;
        long mapped = 0;
        try {
            for (String line : lines(readAll("/proc/self/status"))) {
                if (line.startsWith("Uid:")) {
                    uid = uid(words(line)[2]);
                }
            }
            if (uid < 0) {
                throw new IOException("/proc/self/status has no Uid line");
            }
            for (String line : lines(readAll("/proc/self/uid_map"))) {
                String[] fields = words(line);
                if (fields.length == 3) {
                    mapped += Long.parseLong(fields[2]);
                }
            }
        } catch (NumberFormatException | IndexOutOfBoundsException unparsed) {
            throw new IOException(unparsed.getMessage(), unparsed);
        }
        if (mapped >= 0xffffffffL) {
            return new Account(uid, -1);
        }
        long overflow = 65534; // the kernel's default, where /proc/sys is hidden
        try {
            overflow = uid(lines(readAll("/proc/sys/kernel/overflowuid"))[0].trim());
        } catch (IOException | NumberFormatException | IndexOutOfBoundsException unreadable) {
            // keep the default
        }
        return new Account(uid, overflow);
    }

    /**
     * The bytes of a file, read as FileInputStream reads them: java.nio's
     * readers load some forty classes that no archive of the JDK's holds,
     * and a native library, a good part of the launcher's start-up. Each
     * read asks for a whole buffer, as a sysctl wants (it answers end of
     * file at any offset but the first). A file that cannot be opened
     * throws the exception that names why (NoSuchFileException,
     * AccessDeniedException, FileSystemException): FileInputStream tells
     * it only in the words of its message, so java.nio is asked again,
     * which costs its classes on that path alone.
     */
    static byte[] readAll(String name) throws IOException {
        FileInputStream in;
        try {
            in = new FileInputStream(name);
        } catch (FileNotFoundException unopened) {
            Files.newByteChannel(Paths.get(name)).close();
            throw unopened; // it could be opened the second time: it came meanwhile
        }
        try {
            return readFully(in);
        } finally {
            in.close();
        }
    }

    static byte[] readFully(InputStream in) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        byte[] buffer = new byte[16384];
        for (int read; (read = in.read(buffer)) > 0;) {
            bytes.write(buffer, 0, read);
        }
        return bytes.toByteArray();
    }

    /** The lines of a file of the kernel's, one char per byte: any byte comes back as it was. */
    static String[] lines(byte[] text) {
        return split(new String(text, StandardCharsets.ISO_8859_1), '\n').toArray(new String[0]);
    }

    /** A uid as the kernel writes it: an unsigned 32-bit number. */
    static long uid(String text) {
        long uid = Long.parseLong(text);
        if (uid < 0 || uid > 0xffffffffL) {
            throw new NumberFormatException("uid " + text + " is not a 32-bit unsigned number");
        }
        return uid;
    }

    /**
     * The words of a line, split at blanks and tabs. (The regular
     * expressions of String.split would cost the launcher start-up time.)
     */
    static String[] words(String line) {
        List<String> words = new ArrayList<>();
        int start = -1;
        for (int index = 0; index <= line.length(); index++) {
            boolean blank = index == line.length() || line.charAt(index) == ' ' || line.charAt(index) == '\t';
            if (blank && start >= 0) {
                words.add(line.substring(start, index));
                start = -1;
            } else if (!blank && start < 0) {
                start = index;
            }
        }
        return words.toArray(new String[0]);
    }

    /** text cut at every separator, empty pieces kept but a last empty one, as String.split does. */
    static List<String> split(String text, char separator) {
        List<String> pieces = new ArrayList<>();
        int start = 0;
        for (int index = text.indexOf(separator); index >= 0; index = text.indexOf(separator, start)) {
            pieces.add(text.substring(start, index));
            start = index + 1;
        }
        if (start < text.length()) {
            pieces.add(text.substring(start));
        }
        return pieces;
    }

    /** The kernel writes a blank, a tab, a newline, a backslash (and in options a comma) as \ and three octal digits. */
    static byte[] unescape(String field) {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream(field.length());
        for (int index = 0; index < field.length(); index++) {
            if (field.charAt(index) == '\\' && index + 3 < field.length() && isOctal(field, index + 1)
                    && isOctal(field, index + 2) && isOctal(field, index + 3)) {
                bytes.write(Integer.parseInt(field.substring(index + 1, index + 4), 8));
                index += 3;
            } else {
                bytes.write(field.charAt(index));
            }
        }
        return bytes.toByteArray();
    }

    static boolean isOctal(String text, int index) {
        return text.charAt(index) >= '0' && text.charAt(index) <= '7';
    }

    /** Whether the mount point whose bytes are point holds the path whose bytes are path. */
    static boolean holdsPath(byte[] point, byte[] path) {
        if (point.length == 1 && point[0] == '/') {
            return true;
        }
        return startsWith(path, point) && (path.length == point.length || path[point.length] == '/');
    }

    static boolean startsWith(byte[] bytes, byte[] prefix) {
        if (bytes.length < prefix.length) {
            return false;
        }
        for (int index = 0; index < prefix.length; index++) {
            if (bytes[index] != prefix[index]) {
                return false;
            }
        }
        return true;
    }

    /** The encoding the JVM turns paths into bytes with: the locale's. */
    static Charset pathEncoding() {
        return Charset.forName(System.getProperty("sun.jnu.encoding", "UTF-8"));
    }

    /** Bytes the kernel gave, as the JVM would decode them into a path. */
    static String decoded(byte[] bytes) {
        return bytes == null ? null : new String(bytes, pathEncoding());
    }
}
