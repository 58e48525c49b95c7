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

# A failure that ends in the system's reason: Windows words it in the
# installation's language, so there only what comes before it is compared.
function(expect_reason what actual_hex before reason)
  if(WINDOWS)
    string(HEX "${before}" prefix)
    string(FIND "${actual_hex}" "${prefix}" at)
    if(NOT at EQUAL 0)
      message(FATAL_ERROR "${what}:\n${actual_hex}\nexpected to start with\n${prefix}")
    endif()
  else()
    expect("${what}" "${actual_hex}" "${before}${reason}\n")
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
expect_reason("missing file" "${err}" "arv: Cannot open file \"missing.ARV\". " "No such file or directory")

# Every failure names the file it is about.
file(WRITE "${WORK}/damaged.ARV" "not a zlib stream")
run(2 --show damaged.ARV)
expect("damaged file" "${err}" "arv: damaged.ARV: Error\n")
file(MAKE_DIRECTORY "${WORK}/folder")
run(2 --show folder)
expect_reason("a directory to show" "${err}" "arv: Cannot open file \"folder\". " "Is a directory")
run(2 -o SETUPMN.ARV --from folder)
expect_reason("a directory to store" "${err}" "arv: Cannot open file \"folder\". " "Is a directory")

# A configuration bomb: one fixed-Huffman block, an 'a' and then <length 258,
# distance 1> pairs (8 + 5 bits each) for 2 MiB, cut off before its end. The
# first 3 bytes hold the block header, the 'a' and one pair; every further 13
# bytes hold 8 pairs.
string(ASCII 120 1 75 28 5 bomb_head)
string(ASCII 163 96 20 140 130 81 48 10 70 193 40 24 5 bomb_pairs)
string(REPEAT "${bomb_pairs}" 1000 bomb_body)
file(WRITE "${WORK}/bomb.ARV" "${bomb_head}${bomb_body}")
run(2 --show bomb.ARV)
expect("configuration bomb" "${err}"
       "arv: bomb.ARV: Error (the text inflates to more than 1048576 bytes, more than the installer loads)\n")
if(NOT out STREQUAL "")
  message(FATAL_ERROR "a configuration bomb printed text")
endif()

# The writer stores no text the installer would refuse to load.
string(REPEAT "x" 1048576 at_the_bound)
file(WRITE "${WORK}/large.ini" "${at_the_bound}")
run(0 -o large.ARV --from large.ini)
file(APPEND "${WORK}/large.ini" "x")
run(2 -o larger.ARV --from large.ini)
expect("text past the bound" "${err}"
       "arv: large.ini: more than 1048576 bytes of text; the installer loads no larger configuration\n")

run(2 -o bad.ARV "--app=two${LF}lines")
run(2 -o bad.ARV "--title=two${CR}lines")
run(2 -o bad.ARV --bk grad)
run(2 -o bad.ARV --from own.ini --app X)
run(2 --show SETUPMN.ARV -o other.ARV)
run(2)
foreach(refused bad.ARV larger.ARV)
  if(EXISTS "${WORK}/${refused}")
    message(FATAL_ERROR "a refused command wrote ${refused}")
  endif()
endforeach()
