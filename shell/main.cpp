// The show: start-up with the deliverable's settings (its settings file in
// builds/), the GLUT main loop (left through exit on Escape or at the end of
// the show), and the tear-down should the loop ever return. "--version" as
// the first argument is answered here; the rest of the command line is GLUT's.
#include <GL/freeglut.h>

#include "VelmoraVersion.h"
#include "shell/Shell.h"

int main(int argc, char **argv) {
    if (answerVersion(deliverableSettings.name, argc, argv)) return 0;
    startUp(argc, argv, deliverableSettings);
    glutMainLoop();
    tearDown();
    return 0;
}
