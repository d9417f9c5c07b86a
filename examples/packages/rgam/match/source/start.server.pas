CardsDeal();
