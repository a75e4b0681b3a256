// torvanic: compiles a text file of actions into ACTION.DAT.
int main() { return 0; }
