# Warnings for our own targets: call retrace_warnings(target) on each.
function(retrace_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wformat=2 -Wno-unused-parameter)
  if(RETRACE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
