// The archive tests' shared set-up (game heap, engine system, working folder), built
// into this folder's programs for the table loaders' tests.
#include "tests/app/link_data_archive_fixture.cpp"
