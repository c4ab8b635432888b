"""The scene and the save that the drawing tests' child scripts share, as text to put into them. A
script that takes them imports os, zemerror, canvaslayers, ghostzemcanvas, imageformat and RGBColor
first. Neither text holds a "%", so that a script may be formatted with "%" once they are in it."""


def lineScene(width, height, antiAlias=False, indent=""):
    """A red line, 8 pixels wide, across a canvas of blue of this size, made as `canvas` and its
    layer `layer`, each line led by `indent`, as in the body of a function."""
    lines = ["canvas = ghostzemcanvas.GhostZEMCanvas()", "canvas.set_size(%d, %d)" % (width, height)]
    if antiAlias:
        lines.append("canvas.setAntiAlias(True)")
    lines += ["canvas.set_bgColor(RGBColor(0, 0, 1))",
              'layer = canvaslayers.LineSegmentLayer(canvas, "line")',
              "layer.addSegment((-1, 0, 0), (1, 0, 0))",
              "layer.set_color(RGBColor(1, 0, 0))",
              "layer.set_lineWidth(8)",
              "canvas.dolly_fill()"]
    return "".join(indent + line + "\n" for line in lines)


# saved(canvas, path): the colour of the middle pixel of the canvas saved at the path, or the text
# of the shortage that the save raised, in which the display's name, which differs from run to run,
# stands as DISPLAY, or with standIn="PATH" the path as PATH.
SAVED = '''
def saved(canvas, path, standIn="DISPLAY"):
    try:
        canvas.save_canvas(path, imageformat.PNMImageFormat())
    except zemerror.ErrResourceShortage as error:
        return str(error).replace(path if standIn == "PATH" else os.environ["DISPLAY"], standIn)
    width, height = canvas.get_size()[:2]
    pixels = bytearray(open(path, "rb").read()[-3 * width * height:])
    return str(tuple(pixels[3 * (height // 2 * width + width // 2):][:3]))
'''
