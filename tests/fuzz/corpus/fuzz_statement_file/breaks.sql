


x