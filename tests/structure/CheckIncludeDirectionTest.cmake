# Runs the include-direction check over a small tree that holds one include of each kind it must
# refuse (upward, between siblings, indented) beside ones it must let pass (downward, own folder, in a
# comment, in angle brackets), and compares what it reports line for line.
#   cmake -DCHECK=<CheckIncludeDirection.cmake> -DFIXTURE=<tree> -P CheckIncludeDirectionTest.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE} -P ${CHECK}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "The check passed a tree with upward includes:\n${output}")
endif()
string(REGEX MATCHALL "[a-z]+/[A-Za-z]+\\.[a-z]+:[0-9]+: [^\n]*" reported "${output}")
list(JOIN reported "\n" reported)
set(expected [[common/Text.h:2: #  include "export/File.h" (export/ lies above common/)
readers/Reader.cpp:7: #include "app/Main.h" (app/ lies above readers/)
readers/Reader.cpp:8: #include "upload/Upload.h" (readers/ and upload/ are siblings)
ui/Kit.h:4: #include "readers/Reader.h" (readers/ lies above ui/)]])
if(NOT reported STREQUAL expected)
  message(FATAL_ERROR "Reported:\n${reported}\nExpected:\n${expected}\nWhole output:\n${output}")
endif()
