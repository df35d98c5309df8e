# Runs the test runner on the fixture project in each of its kinds and checks the verdict.
function(run_fixture kind expected_rc)
  set(build ${WORK}/${kind})
  file(REMOVE_RECURSE ${build})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${FIXTURE} -B ${build} -G ${GENERATOR} -DKIND=${kind}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "the ${kind} fixture was not set up: ${err}")
  endif()
  execute_process(COMMAND bash ${RUNNER} ${build} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 120)
  if(NOT rc STREQUAL expected_rc)
    message(FATAL_ERROR "${kind}: the runner ended with ${rc}, not ${expected_rc}\n${out}\n${err}")
  endif()
  set(said "${err}" PARENT_SCOPE)
endfunction()

run_fixture(pass 0)

run_fixture(flaky 1)
if(NOT said MATCHES "FLAKY[^\n]*Fixture\\.Sometimes")
  message(FATAL_ERROR "the flaky test is not named:\n${said}")
endif()

run_fixture(broken 1)
if(said MATCHES "FLAKY")
  message(FATAL_ERROR "a test that always fails is called flaky:\n${said}")
endif()
