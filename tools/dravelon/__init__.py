"""Writers of the board's binary files, shared by the board generator, the tests and the benchmarks."""
