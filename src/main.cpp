#include "run.hpp"

int main() { qora::run(); }
