# cmake -DNm=... -DObjects="OBJECT|OBJECT|..." -P check-kernel-isolation.cmake:
# the objects of the programs, the AVX2 kernel's (kernels_avx2) among them;
# fails when a symbol that the AVX2 kernel's object defines, other than its
# table (Avx2Kernel), is also defined in another object of the programs. The
# link keeps one copy of such a symbol (an inline function, a template of
# the standard library, a lambda) for every caller, and the copy compiled
# for AVX2 would then run on CPUs without it.
cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)

function(DefinedSymbols Object Out)
  execute_process(COMMAND ${Nm} --defined-only ${Object} OUTPUT_VARIABLE Listing
                  RESULT_VARIABLE Failed)
  if(Failed)
    message(FATAL_ERROR "${Nm} --defined-only ${Object} failed")
  endif()
  # Global, weak and unique symbols only: a local one binds nothing else.
  string(REGEX MATCHALL "[\r\n][0-9a-fA-F]* *[ABCDGRSTVWu] [^\r\n]+" Lines "\n${Listing}")
  set(Names)
  foreach(Line IN LISTS Lines)
    string(REGEX REPLACE "^[\r\n][0-9a-fA-F]* *[ABCDGRSTVWu] " "" Name "${Line}")
    list(APPEND Names "${Name}")
  endforeach()
  set(${Out} "${Names}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" OtherObjects "${Objects}")
list(REMOVE_ITEM OtherObjects "")
set(Kernel)
foreach(Object IN LISTS OtherObjects)
  if(Object MATCHES "kernels_avx2[^/\\]*$")
    set(Kernel "${Object}")
  endif()
endforeach()
if(NOT Kernel)
  message(FATAL_ERROR "no object of the AVX2 kernel among ${Objects}")
endif()
list(REMOVE_ITEM OtherObjects "${Kernel}")
DefinedSymbols(${Kernel} KernelSymbols)
# MinGW-w64's .refptr.NAME hold the address of a global, the same bytes in
# every object: no code.
list(FILTER KernelSymbols EXCLUDE REGEX "^_?Avx2Kernel$|^\\.refptr\\.")
set(Shared)
foreach(Object IN LISTS OtherObjects)
  DefinedSymbols(${Object} Symbols)
  foreach(Symbol IN LISTS KernelSymbols)
    if(Symbol IN_LIST Symbols)
      list(APPEND Shared "${Symbol} (also in ${Object})")
    endif()
  endforeach()
endforeach()
list(LENGTH KernelSymbols Count)
if(Shared)
  string(REPLACE ";" "\n  " Listed "${Shared}")
  message(FATAL_ERROR "the AVX2 kernel's object shares symbols with other objects:\n  ${Listed}")
endif()
message(STATUS "the AVX2 kernel's ${Count} symbols besides its table are its own")
