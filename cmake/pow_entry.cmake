# The direct pow entry (common/pow_entry.cpp) and the configure check that decides whether the
# build uses it. The check builds the very arrangement the build uses, with the build's compiler,
# flags, link options and link-time optimization, runs it, and compares its powers with std::pow
# bit for bit.

set(SOLVER_POW_ENTRY_DIR ${CMAKE_CURRENT_LIST_DIR})

# The .symver binding of the entry holds only in machine code, never in link-time optimization's
# intermediate code: the file that binds it is compiled without it.
function(solver_compile_pow_entry source)
  set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-fno-lto")
endfunction()

# Sets <result> (ON or OFF) in the parent scope. The options of the current directory
# (add_compile_options, add_link_options, add_compile_definitions) are passed on as they stand
# when this is called. The answer is kept in the cache for as long as the compiler, the flags, the
# options and the sources stay the same.
function(solver_check_pow_entry result)
  get_directory_property(compile_options COMPILE_OPTIONS)
  get_directory_property(link_options LINK_OPTIONS)
  get_directory_property(definitions COMPILE_DEFINITIONS)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  file(SHA256 ${CMAKE_SOURCE_DIR}/common/pow_entry.cpp entry_hash)
  file(SHA256 ${CMAKE_SOURCE_DIR}/common/real_power.hpp header_hash)
  file(SHA256 ${SOLVER_POW_ENTRY_DIR}/pow_entry_check/check_main.cpp main_hash)
  file(SHA256 ${SOLVER_POW_ENTRY_DIR}/pow_entry_check/CMakeLists.txt project_hash)
  file(SHA256 ${CMAKE_CURRENT_FUNCTION_LIST_FILE} function_hash)
  set(settings
    "CMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}"
    "CMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
    "CMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}"
    "CMAKE_CXX_FLAGS_${config}=${CMAKE_CXX_FLAGS_${config}}"
    "CMAKE_EXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
    "CMAKE_EXE_LINKER_FLAGS_${config}=${CMAKE_EXE_LINKER_FLAGS_${config}}"
    "CMAKE_INTERPROCEDURAL_OPTIMIZATION=${CMAKE_INTERPROCEDURAL_OPTIMIZATION}"
    "CMAKE_POSITION_INDEPENDENT_CODE=${CMAKE_POSITION_INDEPENDENT_CODE}"
    "CMAKE_CXX_STANDARD=${CMAKE_CXX_STANDARD}"
    "CMAKE_CXX_STANDARD_REQUIRED=${CMAKE_CXX_STANDARD_REQUIRED}"
    "CMAKE_CXX_EXTENSIONS=${CMAKE_CXX_EXTENSIONS}")
  string(SHA256 signature
         "${settings};${compile_options};${link_options};${definitions};${entry_hash}${header_hash}${main_hash}${project_hash}${function_hash}")
  if(DEFINED CACHE{SOLVER_POW_ENTRY_WORKS} AND "$CACHE{SOLVER_POW_ENTRY_SIGNATURE}" STREQUAL signature)
    set(${result} ${SOLVER_POW_ENTRY_WORKS} PARENT_SCOPE)
    return()
  endif()

  set(work ${CMAKE_BINARY_DIR}/CMakeFiles/pow_entry_check)
  file(REMOVE_RECURSE ${work})
  # Lists do not pass through the command line of the check's configure step whole; a file does.
  set(options_file ${work}/build_options.cmake)
  file(WRITE ${options_file} "set(SOLVER_CHECK_COMPILE_OPTIONS [==[${compile_options}]==])\n"
                             "set(SOLVER_CHECK_LINK_OPTIONS [==[${link_options}]==])\n"
                             "set(SOLVER_CHECK_DEFINITIONS [==[${definitions}]==])\n")
  set(cache_flags "-DSOLVER_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "-DSOLVER_CHECK_OPTIONS_FILE=${options_file}")
  foreach(setting ${settings})
    list(APPEND cache_flags "-D${setting}")
  endforeach()

  set(works OFF)
  try_compile(built ${work}/build ${SOLVER_POW_ENTRY_DIR}/pow_entry_check pow_entry_check
              CMAKE_FLAGS ${cache_flags}
              OUTPUT_VARIABLE build_output)
  if(built)
    execute_process(COMMAND ${work}/build/pow_entry_check RESULT_VARIABLE status
                    OUTPUT_VARIABLE run_output ERROR_VARIABLE run_output TIMEOUT 60)
    if(status STREQUAL "0")
      set(works ON)
    else()
      set(reason "it ran with status ${status}: ${run_output}")
    endif()
  else()
    set(reason "it did not build")
  endif()
  if(works)
    message(STATUS "pow implementation entry: links and agrees with std::pow")
  else()
    message(STATUS "pow implementation entry not usable here (${reason}); real_power calls std::pow")
    file(WRITE ${work}/build_output.log "${build_output}")
  endif()
  set(SOLVER_POW_ENTRY_WORKS ${works} CACHE INTERNAL "The direct pow entry builds and agrees with std::pow")
  set(SOLVER_POW_ENTRY_SIGNATURE ${signature} CACHE INTERNAL "What the pow entry check was run with")
  set(${result} ${works} PARENT_SCOPE)
endfunction()
