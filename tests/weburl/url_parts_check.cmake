# Feeds url-parts a few JSON lines and checks its output line by line.
set(input_file ${CMAKE_CURRENT_BINARY_DIR}/url_parts_input.jsonl)
file(WRITE ${input_file}
"{\"input\": \"HTTPS://Example.COM:443/a/../b?x#y\"}
{\"input\": \"c d\", \"base\": \"http://h/a/b\"}
{\"input\": \"/relative\"}
not json
")
execute_process(COMMAND ${URL_PARTS} INPUT_FILE ${input_file} OUTPUT_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "url-parts exited with ${status}")
endif()
set(expected
"{\"href\":\"https://example.com/b?x#y\",\"origin\":\"https://example.com\",\"protocol\":\"https:\",\"username\":\"\",\"password\":\"\",\"host\":\"example.com\",\"hostname\":\"example.com\",\"port\":\"\",\"pathname\":\"/b\",\"search\":\"?x\",\"hash\":\"#y\"}
{\"href\":\"http://h/a/c%20d\",\"origin\":\"http://h\",\"protocol\":\"http:\",\"username\":\"\",\"password\":\"\",\"host\":\"h\",\"hostname\":\"h\",\"port\":\"\",\"pathname\":\"/a/c%20d\",\"search\":\"\",\"hash\":\"\"}
{\"failure\":\"relative URL without a base\"}
{\"failure\":\"input line is not an object with a text \\\"input\\\"\"}
")
if(NOT output STREQUAL expected)
    message(FATAL_ERROR "url-parts output differs.\nGot:\n${output}\nExpected:\n${expected}")
endif()
