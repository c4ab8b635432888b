"""Where the faces of the display layers look for their classes."""
from radare.SWIG.common.IO.canvaslayers import *
