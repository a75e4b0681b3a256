// d_echo's program-wide state (not built yet).
