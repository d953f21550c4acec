// The show: start-up with the deliverable's settings (its settings file in
// builds/), the GLUT main loop (left through exit on Escape or at the end of
// the show), and the tear-down should the loop ever return.
#include <GL/freeglut.h>

#include "shell/Shell.h"

int main(int argc, char **argv) {
    startUp(argc, argv, deliverableSettings);
    glutMainLoop();
    tearDown();
    return 0;
}
