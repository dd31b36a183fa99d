// LibraryLoader.cs: finds the ZEPRA library file, loads it (LoadLibrary on Windows, dlopen
// elsewhere) and looks up its functions by their plain export names. A DllImport would
// look for "zepra.dll" or "libzepra.so", the development link that a runtime-only install
// (the libzepra1 package, a NuGet restore) does not have.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;

namespace Zepra
{
    // One loaded library file.
    internal sealed class LoadedLibrary
    {
        internal readonly string Path;
        private readonly IntPtr handle;

        internal LoadedLibrary(string path, IntPtr handle)
        {
            Path = path;
            this.handle = handle;
        }

        // The address of the export name; EntryPointNotFoundException when the file lacks it
        // (a library older than the binding).
        internal IntPtr Function(string name)
        {
            IntPtr address = LibraryLoader.IsWindows ? NativeCalls.GetProcAddress(handle, name)
                                                     : NativeCalls.dlsym(handle, name);
            if (address == IntPtr.Zero)
            {
                throw new EntryPointNotFoundException(name + " is not exported by " + Path);
            }
            return address;
        }
    }

    internal static class LibraryLoader
    {
        internal static bool IsWindows { get { return System.IO.Path.DirectorySeparatorChar == '\\'; } }

        // The name the runtime install provides.
        internal static string VersionedName { get { return IsWindows ? "ZEPRA.dll" : "libzepra.so.1"; } }

        // The NuGet runtime identifier of this process's platform and bitness.
        private static string RuntimeIdentifier
        {
            get { return (IsWindows ? "win-" : "linux-") + (IntPtr.Size == 8 ? "x64" : "x86"); }
        }

        // The files to try, in order. A path given by the caller or by ZEPRA_LIBRARY is the
        // only one: a file named on purpose is never replaced by another one found elsewhere.
        // Otherwise the versioned name beside the application and beside this assembly, each
        // flat or in runtimes/<rid>/native/ as a NuGet package lays it out, then the name
        // alone for the system's search (the loader cache on Linux, PATH on Windows).
        private static List<string> Candidates(string path, out bool named)
        {
            if (string.IsNullOrEmpty(path)) path = Environment.GetEnvironmentVariable("ZEPRA_LIBRARY");
            named = !string.IsNullOrEmpty(path);
            var candidates = new List<string>();
            if (named)
            {
                candidates.Add(path);
                return candidates;
            }
            var folders = new List<string> { AppDomain.CurrentDomain.BaseDirectory };
            string assembly = typeof(LibraryLoader).Assembly.Location;
            if (!string.IsNullOrEmpty(assembly)) folders.Add(System.IO.Path.GetDirectoryName(assembly));
            foreach (string folder in folders)
            {
                foreach (string file in new[] {
                             System.IO.Path.Combine(folder, VersionedName),
                             System.IO.Path.Combine(folder, "runtimes", RuntimeIdentifier,
                                                    "native", VersionedName) })
                {
                    if (File.Exists(file) && !candidates.Contains(file)) candidates.Add(file);
                }
            }
            candidates.Add(VersionedName);
            return candidates;
        }

        // A file of the other bitness is passed over for the next one (an AnyCPU program
        // may find the x86 DLL beside it and the x64 one in runtimes/win-x64/native); when
        // no file loads, its BadImageFormatException is thrown, since it names the fix.
        internal static LoadedLibrary Load(string path)
        {
            bool named;
            var failures = new List<string>();
            BadImageFormatException otherBitness = null;
            foreach (string candidate in Candidates(path, out named))
            {
                if (File.Exists(candidate))
                {
                    try
                    {
                        CheckBitness(candidate);
                    }
                    catch (BadImageFormatException mismatch)
                    {
                        otherBitness = otherBitness ?? mismatch;
                        continue;
                    }
                }
                string error;
                IntPtr handle = Open(candidate, out error);
                if (handle != IntPtr.Zero) return new LoadedLibrary(candidate, handle);
                failures.Add(candidate + ": " + error);
            }
            if (otherBitness != null) throw otherBitness;
            throw new DllNotFoundException(
                "the ZEPRA library could not be loaded (" + string.Join("; ", failures) + "). " +
                (named ? "Check the path given (ZepraNative.Load or ZEPRA_LIBRARY)."
                       : IsWindows ? "Ship the ZEPRA.dll of this process's bitness beside the " +
                                     "application, or name it in ZEPRA_LIBRARY."
                                   : "Install the runtime package (libzepra1), or name the " +
                                     "file in ZEPRA_LIBRARY."));
        }

        private static IntPtr Open(string path, out string error)
        {
            error = null;
            if (IsWindows)
            {
                IntPtr module = NativeCalls.LoadLibraryW(path);
                int code = Marshal.GetLastWin32Error();
                if (module != IntPtr.Zero) return module;
                if (code == 193)  // found on the search path, but of the other bitness
                {
                    throw new BadImageFormatException(path + " is not a " + (IntPtr.Size * 8) +
                        "-bit DLL: ship the ZEPRA.dll from " + BitnessFolder(IntPtr.Size * 8) +
                        " of the package beside the application");
                }
                error = "Windows error " + code;
                return IntPtr.Zero;
            }
            const int Now = 2;  // RTLD_NOW: every symbol bound at once
            IntPtr handle = NativeCalls.dlopen(path, Now);
            if (handle == IntPtr.Zero) error = Marshal.PtrToStringAnsi(NativeCalls.dlerror());
            return handle;
        }

        private static string BitnessFolder(int bits)
        {
            return bits == 64 ? "bin/x64" : "bin/x86";
        }

        // Throws BadImageFormatException naming the fix when the library file at path (a PE
        // DLL or an ELF shared object) is not built for this process's bitness.
        internal static void CheckBitness(string path)
        {
            int processBits = IntPtr.Size * 8;
            int libraryBits = ImageBits(path);
            if (libraryBits == 0 || libraryBits == processBits) return;
            throw new BadImageFormatException(string.Format(
                "{0} is a {1}-bit library and this process is {2}-bit: ship the {2}-bit " +
                "ZEPRA.dll from {3} of the package beside the application, or build the " +
                "application for {4}", path, libraryBits, processBits, BitnessFolder(processBits),
                libraryBits == 32 ? "x86" : "x64"));
        }

        // 32 or 64 for a PE or ELF file, 0 when it cannot be told.
        private static int ImageBits(string path)
        {
            byte[] head = new byte[4096];
            int length;
            try
            {
                using (FileStream file = File.OpenRead(path)) length = file.Read(head, 0, head.Length);
            }
            catch (IOException) { return 0; }
            catch (UnauthorizedAccessException) { return 0; }
            if (length > 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
                return head[4] == 1 ? 32 : head[4] == 2 ? 64 : 0;
            if (length < 0x40 || head[0] != 'M' || head[1] != 'Z') return 0;
            int pe = BitConverter.ToInt32(head, 0x3C);
            if (pe < 0 || pe + 6 > length || head[pe] != 'P' || head[pe + 1] != 'E') return 0;
            int machine = BitConverter.ToUInt16(head, pe + 4);
            return machine == 0x014C ? 32 : machine == 0x8664 || machine == 0xAA64 ? 64 : 0;
        }
    }

    // The system's loader: kernel32 on Windows, libdl elsewhere (present on every glibc).
    internal static class NativeCalls
    {
        [DllImport("kernel32", CharSet = CharSet.Unicode, SetLastError = true, ExactSpelling = true)]
        internal static extern IntPtr LoadLibraryW(string path);

        [DllImport("kernel32", CharSet = CharSet.Ansi, ExactSpelling = true)]
        internal static extern IntPtr GetProcAddress(IntPtr module, string name);

        [DllImport("libdl.so.2", CharSet = CharSet.Ansi)]
        internal static extern IntPtr dlopen(string path, int mode);

        [DllImport("libdl.so.2", CharSet = CharSet.Ansi)]
        internal static extern IntPtr dlsym(IntPtr handle, string name);

        [DllImport("libdl.so.2")]
        internal static extern IntPtr dlerror();
    }
}
