# Every test carries labels: whose it is, "product" (the launcher's own code:
# its unit tests and its end-to-end tests) or "tooling" (the build's checks,
# the archive, the make commands), and what kind it is. make test-product
# runs the product's tests (ctest -L '^product$') after building the target
# product_tests, which holds only what they need; make test runs them all.
#   label_test(TEST LABELS LABEL... [NEEDS TARGET...])
# NEEDS names the targets a product test needs built; their own dependencies
# come with them.
add_custom_target(product_tests)

function(label_test test)
  cmake_parse_arguments(PARSE_ARGV 1 label "" "" "LABELS;NEEDS")
  set_tests_properties(${test} PROPERTIES LABELS "${label_LABELS}")
  if(NOT "product" IN_LIST label_LABELS)
    return()
  endif()
  if(label_NEEDS)
    add_dependencies(product_tests ${label_NEEDS})
  endif()
endfunction()
