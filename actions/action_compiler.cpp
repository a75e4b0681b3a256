// The action compiler (not built yet).
