# Runs soapcpp2 on the service description, then applies the rewrites of its output that the
# project needs: the places where gSOAP 2.8's generated code differs from the wire form the
# service layer expects, and where it must be made safe against a hostile peer (see
# docs/wire-compatibility.md, which names every rule below by the same name). gSOAP's hooks and
# options cannot reach these places.
#
# Every rewrite is one row of the table below: the files it applies to, the exact text it
# replaces (or a regular expression), the replacement, how many places it must find, and why.
# The counts come from the service description itself (its interfaces and their operations, its
# arrays), so that a soapcpp2 whose output differs fails the build, naming the rule, instead of
# quietly producing the other form. Each rewritten place carries a comment naming its rule.
#
# Inputs: SOAPCPP2 (the generator), GEN_DIR (holds zsl_services.h; receives the output),
# SOAPCPP2_VERSION (the release whose output the rules were written for).
cmake_minimum_required(VERSION 3.25)

# ------------------------------------------------------------------------------------------------
# The generator
# ------------------------------------------------------------------------------------------------

execute_process(COMMAND ${SOAPCPP2} -V RESULT_VARIABLE rc OUTPUT_VARIABLE version ERROR_VARIABLE version_err)
string(STRIP "${version}" version)
if(NOT rc EQUAL 0 OR NOT version STREQUAL SOAPCPP2_VERSION)
    message(FATAL_ERROR "${SOAPCPP2} is release '${version}${version_err}'; the rewrites of its output are "
                        "written for soapcpp2 ${SOAPCPP2_VERSION} (Soap/GenerateSoap.cmake)")
endif()

execute_process(
    COMMAND ${SOAPCPP2} -i -L -x -w -d ${GEN_DIR} ${GEN_DIR}/zsl_services.h
    WORKING_DIRECTORY ${GEN_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "soapcpp2 failed (${rc}):\n${out}\n${err}")
endif()

# ------------------------------------------------------------------------------------------------
# What the service description declares: the counts the rules expect
# ------------------------------------------------------------------------------------------------

file(READ ${GEN_DIR}/zsl_services.h description)
# Interfaces: "//gsoap <prefix> service name: <name>"; their operations: "int <prefix>__<op>(".
string(REGEX MATCHALL "//gsoap [a-z0-9]+ service name: [A-Za-z0-9]+" services "${description}")
list(LENGTH services interface_count)
foreach(service ${services})
    string(REGEX REPLACE "//gsoap ([a-z0-9]+) service name: ([A-Za-z0-9]+)" "\\1;\\2" pair "${service}")
    list(GET pair 0 prefix)
    list(GET pair 1 name)
    string(REGEX MATCHALL "\nint ${prefix}__[A-Za-z0-9_]+\\(" ops "${description}")
    list(LENGTH ops operations_of_${name})
endforeach()
# SOAP-encoded arrays: classes whose first member is the item storage __ptr (xsd__base64Binary's
# is unsigned char, not an item type); those whose items are class pointers, and strings.
string(REGEX MATCHALL "\nclass [A-Za-z0-9_]+\n{\npublic:\n    [A-Za-z0-9_:]+ \\*+__ptr" arrays "${description}")
string(REGEX MATCHALL "\nclass [A-Za-z0-9_]+\n{\npublic:\n    [A-Za-z0-9_]+ \\*\\*__ptr" class_arrays
    "${description}")
string(REGEX MATCHALL "\nclass [A-Za-z0-9_]+\n{\npublic:\n    std::string \\*__ptr" string_arrays "${description}")
list(LENGTH arrays array_count)
list(LENGTH class_arrays class_array_count)
list(LENGTH string_arrays string_array_count)

# ------------------------------------------------------------------------------------------------
# The table
# ------------------------------------------------------------------------------------------------
#
# zsl_rule(<name> FILES <globs...> FROM <text> TO <text> COUNT <count> WHY <reason...> [REGEX])
#   FILES  output files (globs in GEN_DIR) the rule applies to
#   FROM   the exact text to replace, or with REGEX a regular expression (TO may use \\1...)
#   TO     its replacement; the comment naming the rule goes where it says @RULE@, else at its end
#   COUNT  places to find in each file: a number, or "operations" (the operations of the file's
#          interface), "arrays", "class-arrays" or "string-arrays" (the arrays of the description,
#          those of class pointers, those of strings)
#   WHY    the reason, in a few words
# In FROM and TO, @FILE@ stands for the file's name without extension (soapXProxy), @CLASS@ for
# its class (XProxy) and @SETUP@ for the set-up of its kind (prepareClient for a proxy,
# prepareServer for a server; SoapContextSetup.h).

set(rules "")
function(zsl_rule name)
    cmake_parse_arguments(PARSE_ARGV 1 R "REGEX" "FROM;TO;COUNT" "FILES;WHY")
    string(JOIN "" R_WHY ${R_WHY})
    if(NOT R_FILES OR NOT DEFINED R_FROM OR NOT DEFINED R_TO OR NOT R_COUNT OR NOT R_WHY)
        message(FATAL_ERROR "rule ${name}: FILES, FROM, TO, COUNT and WHY are all needed")
    endif()
    foreach(field FILES FROM TO COUNT WHY REGEX)
        set(rule_${name}_${field} "${R_${field}}" PARENT_SCOPE)
    endforeach()
    set(rules ${rules} ${name} PARENT_SCOPE)
endfunction()

# In the client proxies (one per interface).

zsl_rule(own-response-element FILES soap*Proxy.cpp REGEX
    FROM "soap_get_([A-Za-z0-9]+)__([A-Za-z0-9_]+Response)\\(soap, ([^,]+), \"\", NULL\\)"
    TO "soap_get_\\1__\\2(soap, \\3, \"\\1:\\2\", NULL)"
    COUNT operations
    WHY "a proxy reads its answer under its own operation's response element, never any element")

zsl_rule(fault-status-by-code FILES soap*Proxy.cpp
    FROM "if (soap_recv_fault(soap, 1))"
    TO "if (ZslSoap::recvFault(soap))"
    COUNT operations
    WHY "a Fault's status follows its code's namespace, whatever prefix the peer's envelope uses")

zsl_rule(answer-mismatch-fault FILES soap*Proxy.cpp
    FROM "return soap_recv_fault(soap, 0);"
    TO "return ZslSoap::recvAnswerFault(soap);"
    COUNT operations
    WHY "a Body with neither the response nor a Fault fails as the mismatch it is, not with HTTP 200")

# In the proxies and servers alike.

zsl_rule(context-setup-include FILES soap*Proxy.cpp soap*Service.cpp
    FROM "#include \"@FILE@.h\"\n"
    TO "#include \"@FILE@.h\"\n#include \"SoapBindingSupport.h\"\n#include \"SoapContextSetup.h\"\n"
    COUNT 1
    WHY "the generated classes use the project's context set-up and binding support")

zsl_rule(context-setup FILES soap*Proxy.cpp soap*Service.cpp
    FROM "::@CLASS@_init(soap_mode imode, soap_mode omode)\n{\tsoap_imode(this, imode);\n\tsoap_omode(this, omode);\n"
    TO "::@CLASS@_init(soap_mode imode, soap_mode omode)\n{\tsoap_imode(this, imode);\n\tsoap_omode(this, omode);\n\tZslSoap::@SETUP@(this);\n"
    COUNT 1
    WHY "every proxy and server starts with the project's limits, time-outs and socket options")

# In the servers (one per interface).

zsl_rule(loopback-bind FILES soap*Service.cpp
    FROM "{\treturn soap_bind(this, host, port, backlog);\n}"
    TO "{\treturn ZslSoap::bindLoopback(this, host, port, backlog);\n}"
    COUNT 1
    WHY "a bind without a host listens on 127.0.0.1, never on every interface")

zsl_rule(empty-body-fault FILES soap*Service.cpp
    FROM "\t(void)soap_peek_element(this);\n"
    TO "\tif (soap_peek_element(this)) @RULE@\n\t\treturn this->error;\n"
    COUNT 1
    WHY "a Body without an element is answered with the reading error, not as an unknown operation")

# In the serializers.

zsl_rule(array-type-include FILES soapC.cpp
    FROM "#include \"soapH.h\"\n"
    TO "#include \"soapH.h\"\n#include \"ZslWireCompat.h\"\n"
    COUNT 1
    WHY "the array writers use the project's array start tag")

zsl_rule(array-type FILES soapC.cpp
    FROM "soap_array_begin_out(soap, tag, id, t, NULL)"
    TO "zsl_array_begin_out(soap, tag, id, t, NULL)"
    COUNT arrays
    WHY "a SOAP 1.1 encoded array carries xsi:type=\"SOAP-ENC:Array\" beside its arrayType")

zsl_rule(failed-item-keeps-its-slot FILES soapC.cpp
    FROM "))\n\t\t\t\t{\tif (soap->error == SOAP_NO_TAG)\n\t\t\t\t\t\tsoap->error = SOAP_OK;\n\t\t\t\t\tsoap_pop_block(soap, NULL);\n\t\t\t\t\tbreak;\n\t\t\t\t}\n\t\t\t\tif ((size_t)a->__size > soap->maxoccurs)\n\t\t\t\t{\tsoap->error = SOAP_OCCURS;\n\t\t\t\t\treturn NULL;"
    TO "))\n\t\t\t\t{\tif (soap->error != SOAP_NO_TAG)\n\t\t\t\t\t{\tzsl_save_array_items(soap, a->__ptr); @RULE@\n\t\t\t\t\t\treturn NULL;\n\t\t\t\t\t}\n\t\t\t\t\tsoap->error = SOAP_OK;\n\t\t\t\t\tsoap_pop_block(soap, NULL);\n\t\t\t\t\tbreak;\n\t\t\t\t}\n\t\t\t\tif ((size_t)a->__size > soap->maxoccurs)\n\t\t\t\t{\tsoap->error = SOAP_OCCURS;\n\t\t\t\t\tzsl_save_array_items(soap, a->__ptr);\n\t\t\t\t\treturn NULL;"
    COUNT class-arrays
    WHY "an array without a count that fails in an item keeps every slot read (released with the "
        "context's data) and ends its block list: the runtime follows a reference the item noted into "
        "its slot, and reads on after a failed unknown element with an id")

zsl_rule(failed-string-keeps-its-slot FILES soapC.cpp
    FROM "))\n\t\t\t\t{\tif (soap->error == SOAP_NO_TAG)\n\t\t\t\t\t\tsoap->error = SOAP_OK;\n\t\t\t\t\tsoap_block<std::string>::pop(soap, NULL);\n\t\t\t\t\tbreak;"
    TO "))\n\t\t\t\t{\tif (soap->error != SOAP_NO_TAG)\n\t\t\t\t\t{\tzsl_save_array_items(soap, a->__ptr); @RULE@\n\t\t\t\t\t\treturn NULL;\n\t\t\t\t\t}\n\t\t\t\t\tsoap->error = SOAP_OK;\n\t\t\t\t\tsoap_block<std::string>::pop(soap, NULL);\n\t\t\t\t\tbreak;"
    COUNT string-arrays
    WHY "the same for the arrays of strings, whose failed item may have noted a reference to be "
        "filled into its slot")

zsl_rule(bad-count-leaves-array-empty FILES soapC.cpp
    FROM "\t\t\tif ((size_t)a->__size > soap->maxoccurs)\n\t\t\t{\tsoap->error = SOAP_OCCURS;\n\t\t\t\treturn NULL;"
    TO "\t\t\tif ((size_t)a->__size > soap->maxoccurs)\n\t\t\t{\tsoap->error = SOAP_OCCURS;\n\t\t\t\ta->__size = 0; @RULE@\n\t\t\t\treturn NULL;"
    COUNT arrays
    WHY "an array whose count is refused is left with no items, not with the refused count and no "
        "storage, where the runtime reads on after a failed unknown element with an id")

# ------------------------------------------------------------------------------------------------
# The helper that applies the table
# ------------------------------------------------------------------------------------------------

# How many times the literal `needle` occurs in `haystack`.
function(zsl_count_literal out haystack needle)
    string(LENGTH "${needle}" needle_length)
    set(rest "${haystack}")
    set(n 0)
    string(FIND "${rest}" "${needle}" at)
    while(at GREATER -1)
        math(EXPR n "${n} + 1")
        math(EXPR next "${at} + ${needle_length}")
        string(SUBSTRING "${rest}" ${next} -1 rest)
        string(FIND "${rest}" "${needle}" at)
    endwhile()
    set(${out} ${n} PARENT_SCOPE)
endfunction()

# How many files each glob must name: a proxy and a server per interface, one set of serializers.
set(expected_files_soap*Proxy.cpp ${interface_count})
set(expected_files_soap*Service.cpp ${interface_count})
set(expected_files_soapC.cpp 1)

# The text of every file a rule touches, rewritten in memory and written once at the end.
set(touched "")
foreach(rule ${rules})
    foreach(glob ${rule_${rule}_FILES})
        file(GLOB files ${GEN_DIR}/${glob})
        list(LENGTH files n_files)
        if(NOT n_files EQUAL expected_files_${glob})
            message(FATAL_ERROR "rule ${rule}: ${glob} names ${n_files} files, expected ${expected_files_${glob}}")
        endif()
        foreach(file ${files})
            get_filename_component(file_name ${file} NAME_WE)
            string(REGEX REPLACE "^soap" "" class_name "${file_name}")
            string(REGEX REPLACE "(Proxy|Service)$" "" interface_name "${class_name}")
            if(class_name MATCHES "Proxy$")
                set(setup prepareClient)
            else()
                set(setup prepareServer)
            endif()
            if(NOT DEFINED text_${file_name})
                file(READ ${file} text_${file_name})
                list(APPEND touched ${file})
            endif()
            set(count "${rule_${rule}_COUNT}")
            if(count STREQUAL "operations")
                set(count "${operations_of_${interface_name}}")
            elseif(count STREQUAL "arrays")
                set(count ${array_count})
            elseif(count STREQUAL "class-arrays")
                set(count ${class_array_count})
            elseif(count STREQUAL "string-arrays")
                set(count ${string_array_count})
            endif()
            if(NOT count MATCHES "^[1-9][0-9]*$")
                message(FATAL_ERROR "rule ${rule}: no count for ${file_name} ('${rule_${rule}_COUNT}')")
            endif()
            set(from "${rule_${rule}_FROM}")
            set(to "${rule_${rule}_TO}")
            foreach(text_var from to)
                string(REPLACE "@FILE@" "${file_name}" ${text_var} "${${text_var}}")
                string(REPLACE "@CLASS@" "${class_name}" ${text_var} "${${text_var}}")
                string(REPLACE "@SETUP@" "${setup}" ${text_var} "${${text_var}}")
            endforeach()
            # The comment that names the rule: where the replacement asks, else on its last line.
            if(to MATCHES "@RULE@")
                string(REPLACE "@RULE@" "/* zsl rule: ${rule} */" to "${to}")
            elseif(to MATCHES "\n$")
                string(REGEX REPLACE "\n$" " /* zsl rule: ${rule} */\n" to "${to}")
            else()
                string(APPEND to " /* zsl rule: ${rule} */")
            endif()
            set(text "${text_${file_name}}")
            if(rule_${rule}_REGEX)
                string(REGEX MATCHALL "${from}" found "${text}")
                list(LENGTH found found_count)
            else()
                zsl_count_literal(found_count "${text}" "${from}")
            endif()
            if(NOT found_count EQUAL count)
                message(FATAL_ERROR "rule ${rule} (${rule_${rule}_WHY}): found ${found_count} places in "
                                    "${file_name}, expected ${count}")
            endif()
            if(rule_${rule}_REGEX)
                string(REGEX REPLACE "${from}" "${to}" text "${text}")
            else()
                string(REPLACE "${from}" "${to}" text "${text}")
            endif()
            set(text_${file_name} "${text}")
        endforeach()
    endforeach()
endforeach()

foreach(file ${touched})
    get_filename_component(file_name ${file} NAME_WE)
    file(WRITE ${file} "${text_${file_name}}")
endforeach()
