// Offers nothing. Tests load it for the library object alone.
