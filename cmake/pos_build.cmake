# How the project is built: library type, linker, debug information,
# precompiled headers and the optional programs. The goals (processor time,
# folder size, rebuild time) and how to measure them are in the README.

option(POS_BENCH "Build the benchmark programs of bench/" OFF)
option(POS_GALLERY "Build the screen gallery (screen-gallery)" OFF)

# Debug (the test build): the project's libraries are shared, so that each
# test program links its own objects only and a change in a library relinks
# that library, not every program. Release keeps static libraries (the
# benchmarks' figures are measured there).
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(pos_debug_build ON)
else()
    set(pos_debug_build OFF)
endif()
option(POS_SHARED_LIBS "Build the project's libraries as shared libraries" ${pos_debug_build})
if(POS_SHARED_LIBS)
    set(POS_LIBRARY_TYPE SHARED)
    # A program is not relinked because a library it loads was rebuilt.
    set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
else()
    set(POS_LIBRARY_TYPE STATIC)
endif()

# A faster linker when one is installed: mold, else lld.
include(CheckLinkerFlag)
if(NOT DEFINED POS_LINKER)
    set(POS_LINKER "")
    foreach(candidate mold lld)
        find_program(POS_LINKER_${candidate} NAMES ld.${candidate} ${candidate})
        if(POS_LINKER_${candidate})
            check_linker_flag(CXX "-fuse-ld=${candidate}" POS_LINKER_WORKS_${candidate})
            if(POS_LINKER_WORKS_${candidate})
                set(POS_LINKER ${candidate})
                break()
            endif()
        endif()
    endforeach()
    set(POS_LINKER "${POS_LINKER}" CACHE STRING "Linker passed as -fuse-ld (empty: the compiler's default)")
endif()
if(POS_LINKER)
    add_link_options(-fuse-ld=${POS_LINKER})
endif()

# Debug information goes to .dwo files beside the objects: the linker does
# not copy it into every library and program (gdb reads it from there).
option(POS_SPLIT_DWARF "Debug information in .dwo files (Debug build)" ON)
if(POS_SPLIT_DWARF AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_options(-gsplit-dwarf)
endif()
# The Debug build is the test build: line tables (-g1) give backtraces with
# files and lines at a fifth less compile time than full information. Turn
# this on to step through the code with its variables in a debugger.
option(POS_FULL_DEBUG_INFO "Full debug information in the Debug build" OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT POS_FULL_DEBUG_INFO)
    add_compile_options(-g1)
endif()

# QML files: Release compiles their bindings and functions to C++ ahead of
# time; Debug keeps their byte code only, which loads the same views without
# compiling a C++ file per QML file.
if(pos_debug_build)
    set(pos_qml_aot_default OFF)
else()
    set(pos_qml_aot_default ON)
endif()
option(POS_QML_AOT "Compile the QML files' code to C++ ahead of time" ${pos_qml_aot_default})

# Unity build of the project's libraries: a few of a folder's .cpp files
# are compiled as one, so the Qt and QCoro headers they share are parsed
# once per batch rather than once per file. The screens' library uses
# smaller batches, so that a change to one screen recompiles little.
option(POS_UNITY "Compile the libraries' files in batches" ON)
set(POS_UNITY_BATCH 8 CACHE STRING "Files per batch of a unity build")
set(POS_UI_UNITY_BATCH 4 CACHE STRING "Files per batch of the screens' library")

# pos_unity(<target> [batch size]): turn the batches on for a target.
function(pos_unity target)
    if(POS_UNITY)
        set(batch ${POS_UNITY_BATCH})
        if(ARGC GREATER 1)
            set(batch ${ARGV1})
        endif()
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    endif()
endfunction()

# pos_add_library(<name> [sources...]): one of the project's libraries, of
# the build's library type, compiled in batches.
function(pos_add_library name)
    add_library(${name} ${POS_LIBRARY_TYPE} ${ARGN})
    pos_unity(${name})
endfunction()

# pos_add_folder_library(<name>): the library made of every .cpp and .h of
# the folder that calls it.
function(pos_add_folder_library name)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    pos_add_library(${name} ${sources})
endfunction()
