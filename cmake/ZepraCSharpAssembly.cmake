# The C# binding (bindings/csharp, all but its example) compiled into the assembly Zepra.dll
# by Mono's compiler against the .NET Framework 4.5 reference assemblies, so that it uses
# nothing newer: csharp/Zepra.dll of the build tree, lib/net45/ of the NuGet package
# (nuget_package.py says why not netstandard2.0). Sets ZEPRA_CSHARP_ASSEMBLY (empty
# without mcs or the reference assemblies) and the target zepra_csharp_assembly.
find_program(ZEPRA_MCS mcs)
find_path(ZEPRA_NET45_REFERENCES mscorlib.dll PATHS /usr/lib/mono/4.5-api NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH  # the build machine's, in the cross builds too
          DOC "The .NET Framework 4.5 reference assemblies (Debian package mono-devel)")
set(ZEPRA_CSHARP_ASSEMBLY "")
if(ZEPRA_SANITIZED)
  return()  # its tests and packages are the native and cross builds'
endif()
if(NOT ZEPRA_MCS OR NOT ZEPRA_NET45_REFERENCES)
  message(STATUS "mcs or the .NET 4.5 reference assemblies not found (mono-mcs, mono-devel): "
                 "no C# assembly, no NuGet package")
  return()
endif()

file(GLOB csharp_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bindings/csharp/*.cs)
list(FILTER csharp_sources EXCLUDE REGEX "/Example\\.cs$")
set(csharp_dir ${CMAKE_BINARY_DIR}/csharp)
configure_file(${CMAKE_CURRENT_LIST_DIR}/ZepraAssemblyInfo.cs.in ${csharp_dir}/AssemblyInfo.cs
               @ONLY)
set(ZEPRA_CSHARP_ASSEMBLY ${csharp_dir}/Zepra.dll)
add_custom_command(
  OUTPUT ${ZEPRA_CSHARP_ASSEMBLY}
  COMMAND ${ZEPRA_MCS} -nologo -warnaserror -target:library -nostdlib
          -r:${ZEPRA_NET45_REFERENCES}/mscorlib.dll -r:${ZEPRA_NET45_REFERENCES}/System.dll
          -r:${ZEPRA_NET45_REFERENCES}/System.Core.dll -out:${ZEPRA_CSHARP_ASSEMBLY}
          ${csharp_dir}/AssemblyInfo.cs ${csharp_sources}
  DEPENDS ${csharp_sources} ${csharp_dir}/AssemblyInfo.cs
  COMMENT "C# assembly Zepra.dll (.NET Framework 4.5)"
  VERBATIM)
add_custom_target(zepra_csharp_assembly ALL DEPENDS ${ZEPRA_CSHARP_ASSEMBLY})
