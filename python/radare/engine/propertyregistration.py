"""What the layer knows about each class of property, and the base of those written in Python."""
from __future__ import absolute_import

from radare import shadow
from radare.SWIG.engine import pypropertywrapper


class PropertyRegistration(object):
    """A class of property: its type, the fields that it needs, and what it contributes to.

    Calling it with a name and the class's parameters makes a property, which the result owns.
    """

    def __init__(self, subclass, propertyType, fields=(), fluxes=(), equations=(), outputs=()):
        self.subclass, self.modulename = subclass, subclass.__module__
        self.propertyType = propertyType
        self.fields, self.fluxes, self.equations, self.outputs = fields, fluxes, equations, outputs

    def __call__(self, name, *parameters):
        made = self._make(name, *parameters)
        for field in self.fields:
            field.registerProperty(made)
        return made

    def enter(self, made, material):
        """Enters a property of this class in the material's registries."""
        material.registerPropertyType(made, self.propertyType)
        for flux in self.fluxes:
            material.registerFlux(made, flux)
        for equation in self.equations:
            material.registerEqn(made, equation)
        for output in self.outputs:
            material.registerOutput(made, output.name())

    def _make(self, name, *parameters):
        return self.subclass(self, name, *parameters)


class FacedPropertyRegistration(PropertyRegistration):
    """For a native class whose constructor takes the property's Python face."""

    def _make(self, name, *parameters):
        # The native object keeps its face, so a face that owned it would never be freed.
        face = shadow.classNamed(self.subclass.__name__)(None)
        made = self.subclass(self, face, name, *parameters)
        face.this = made.this
        return made


class PythonPropertyRegistration(PropertyRegistration):
    """For a subclass of PythonProperty, which contributes either to fluxes or to equations."""

    def _make(self, name, *parameters):
        kind = pypropertywrapper.PyFluxProperty if self.fluxes else pypropertywrapper.PyEqnProperty
        return kind(self.subclass(*parameters), self, name)


class PythonProperty(object):
    """A subclass defines constant_in_space, integration_order and any other operations.

        def flux_matrix(self, mesh, element, node, flux, point, time, system): ...

    The native arguments come as shadow objects, which are good for the length of the call. A flux
    property that defines flux_value but neither flux_matrix nor static_flux_value has its matrix
    from central differences of flux_value.

    An assembly calls the methods from the thread that called it, one element at a time and in the
    elements' order: begin_element, the points of that element, end_element, with nothing of any
    other element in between. So an instance may keep in begin_element what its points read, and
    may call any function of the libraries, parallel ones too. The elements of its material are not
    shared among the cores: they cost what they cost on one, after the other elements of the loop,
    which are. Other Python threads run between the calls. What a method raises reaches the caller
    of the assembly as itself, with its own class and message, and the system is left as it was.
    Post-processing, outputs, flux values and boundary conditions call it from that thread too.
    """

    def __getattr__(self, name):
        if not name.endswith("_wrap"):
            raise AttributeError(name)
        operation = getattr(self, name[:-len("_wrap")])
        return lambda *arguments: operation(*map(_shadowed, arguments))


def _shadowed(argument):
    if not isinstance(argument, str):
        return argument
    _, _, className, _ = argument.split("_")
    return shadow.classNamed(className)(argument)
