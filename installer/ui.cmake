# The Qt front end: widgets, windows and the program setup.
