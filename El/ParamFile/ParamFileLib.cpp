// Placeholder so the library has a translation unit before the config model lands.
