from radare import shadow

shadow.populate(globals())
