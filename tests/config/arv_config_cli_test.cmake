# arv config as a user runs it: write a configuration, show it back, and the refusals.
# Called with -DARV=<arv binary> -DWORK=<scratch directory>, and -DWINDOWS=1 for a Windows build.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run expected_rc)
  # Through files read as hex: execute_process and a plain file(READ) would
  # both turn CR LF into LF.
  execute_process(COMMAND "${ARV}" config ${ARGN} WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE rc OUTPUT_FILE "${WORK}/stdout" ERROR_FILE "${WORK}/stderr")
  file(READ "${WORK}/stdout" out HEX)
  file(READ "${WORK}/stderr" err HEX)
  if(WINDOWS)  # standard error is text there, its lines end in CR LF
    file(READ "${WORK}/stderr" text)
    string(REPLACE "${CR}${LF}" "${LF}" text "${text}")
    string(HEX "${text}" err)
  endif()
  if(NOT rc EQUAL expected_rc)
    message(FATAL_ERROR "arv config ${ARGN}: exit ${rc}, expected ${expected_rc}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect what actual_hex expected)
  string(HEX "${expected}" expected_hex)
  if(NOT actual_hex STREQUAL expected_hex)
    message(FATAL_ERROR "${what}:\n${actual_hex}\nexpected\n${expected_hex}")
  endif()
endfunction()

string(ASCII 13 CR)
string(ASCII 10 LF)
set(NL "${CR}${LF}")

run(0 -o SETUPMN.ARV --app "Example Tool 2.0" --dir "C:\\Example Tool" --title "Example Setup" --bk Grad)
run(0 --show SETUPMN.ARV)
expect("keys round trip" "${out}"
       "[Setup]${NL}App=Example Tool 2.0${NL}Dir=C:\\Example Tool${NL}Title=Example Setup${NL}Bk=Grad${NL}")

run(0 -o SETUPMN.ARV --app X --bk none)
run(0 --show SETUPMN.ARV)
expect("absent keys and no background" "${out}" "[Setup]${NL}App=X${NL}")

file(WRITE "${WORK}/own.ini" "[Setup]\nApp=Kept as it stands\n; a comment")
run(0 -o SETUPMN.ARV --from own.ini)
run(0 --show SETUPMN.ARV)
expect("--from stores the text unchanged" "${out}" "[Setup]\nApp=Kept as it stands\n; a comment")

run(0 --help)
string(HEX "--bk" bk_hex)
if(NOT out MATCHES "${bk_hex}")
  message(FATAL_ERROR "--help shows no options:\n${out}")
endif()

run(2 --show missing.ARV)
if(WINDOWS)  # the system's reason, in the words of the installation's language
  string(HEX "arv: Cannot open file \"missing.ARV\". " prefix)
  string(FIND "${err}" "${prefix}" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "missing file:\n${err}\nexpected to start with\n${prefix}")
  endif()
else()
  expect("missing file" "${err}" "arv: Cannot open file \"missing.ARV\". No such file or directory\n")
endif()

file(WRITE "${WORK}/damaged.ARV" "not a zlib stream")
run(2 --show damaged.ARV)
expect("damaged file" "${err}" "arv: Error\n")

run(2 -o bad.ARV "--app=two${LF}lines")
run(2 -o bad.ARV "--title=two${CR}lines")
run(2 -o bad.ARV --bk grad)
run(2 -o bad.ARV --from own.ini --app X)
run(2 --show SETUPMN.ARV -o other.ARV)
run(2)
if(EXISTS "${WORK}/bad.ARV")
  message(FATAL_ERROR "a refused command wrote its output")
endif()
