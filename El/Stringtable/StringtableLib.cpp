// Placeholder so the library has a translation unit before string tables land.
