// Nothing to run: linking this program with every object of one library
// proves that the library names all it needs.
int main() { return 0; }
