// Stand-in of the tracker command library: present so that its version can be read.
extern "C" int PiCmdIF_Version() {
    return 210;
}
