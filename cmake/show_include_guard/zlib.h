// The show reaches the machine only through the headers of platform/machine/;
// the libraries belong to the hosts.
#error "a library header in the show's code: use the machine's headers instead"
